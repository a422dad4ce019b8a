#pragma once
// The maker's hub service on the simulated machine: a system service that owns the pipe
// "\\.\pipe\VHubServicePipe" and the event "Global\VHubSSEvent", reads one request per
// connection (an operation byte, then UTF-16 device instance IDs, each with its terminator,
// ended by an empty one), switches the power-saving permission of the listed devices on (1)
// or off (0) after a modelled processing time, and then signals the event. It runs with the
// system's rights, so it works for a process that is not elevated.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Handle.h"
#include "sim/clock/VirtualClock.h"

namespace sim {

class SimNamedObjects;

class SimHubService {
public:
    static constexpr char16_t kPipeName[] = u"\\\\.\\pipe\\VHubServicePipe";
    static constexpr char16_t kEventName[] = u"Global\\VHubSSEvent";
    // Modelled time from the request to the event (the service's WMI work).
    static constexpr uint32_t kProcessingMs = 300;

    // Switches the permission of the device with this instance ID; false when there is none.
    using Switcher = std::function<bool(const std::u16string& instanceId, bool enable)>;

    SimHubService(VirtualClock& clock, SimNamedObjects& objects, Switcher switcher);
    ~SimHubService();
    SimHubService(const SimHubService&) = delete;
    SimHubService& operator=(const SimHubService&) = delete;

    // Installs (creates the pipe and event) or removes the service.
    void SetPresent(bool present);
    bool Present() const { return m_present; }
    // A hung service takes requests but never finishes them (it never signals).
    void SetHung(bool hung) { m_hung = hung; }

    // The pipe, as the device I/O seam reaches it.
    uint32_t OpenPipe(plat::Handle& pipe);
    uint32_t Write(plat::Handle pipe, const uint8_t* data, uint32_t size);
    void ClosePipe(plat::Handle pipe);
    bool OwnsPipe(plat::Handle pipe) const;

    // Every request received, as written.
    const std::vector<std::vector<uint8_t>>& Requests() const { return m_requests; }
    // The IDs and operation of the last request; false when there is none or it was malformed.
    static bool Parse(const std::vector<uint8_t>& request, bool& enable, std::vector<std::u16string>& ids);

private:
    VirtualClock& m_clock;
    SimNamedObjects& m_objects;
    Switcher m_switcher;
    bool m_present = false;
    bool m_hung = false;
    std::vector<plat::Handle> m_pipes;
    plat::Handle m_nextPipe = 0x7000;
    std::vector<std::vector<uint8_t>> m_requests;
    std::vector<VirtualClock::EventId> m_pending;
};

}  // namespace sim
