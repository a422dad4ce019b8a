#pragma once
// The proxy driver on the simulated machine. While its service runs it has a control device
// "\\.\VxsUpx" that admits only an elevated process and at most 32 opens at a time, counting
// them in the value "RefCount" of its service key (0 at load). It takes exactly three I/O
// control requests, each with a 40-byte record (offset 8 device file, 16 proxy handle,
// 24 request-block address, 32 time-out, 36 open mode):
//   0x222C4C open:  the device behind an open interface file (a hub) gets a proxy handle;
//   0x222C48 send:  the 136-byte request block at the address is parsed from its bytes
//                   (vendor-device 0x17, control transfer 0x08, descriptor 0x0B) and the
//                   control transfer is handed to the hub; status, transfer length and IN
//                   data are written back into the caller's block and buffer;
//   0x222C44 close: the proxy handle is released.
// A transfer the hub refuses fails the request (stall: 31, time-out: 121, no device: 1167,
// suspended: 21) with a matching block status; a short IN transfer without "short transfer
// OK" completes with the status DATA_UNDERRUN (0xC0000012) and the data received.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/DeviceTree.h"
#include "platform/Handle.h"
#include "sim/machine/SimServiceManager.h"

namespace sim {

class EmulatedHub;
class SimProcess;
class SimRegistry;

// One request block as the driver understood it.
struct SimUrbRecord {
    uint16_t function = 0;
    uint32_t flags = 0;
    uint32_t length = 0;  // requested
    bool nullBuffer = true;
    uint8_t setup[8] = {};  // the setup packet sent to the hub
    uint32_t status = 0;    // the status written back
};

class SimProxyDriver final : public SimServiceManager::Driver {
public:
    static constexpr char16_t kName[] = u"VxsUpx";
    static constexpr int kMaxOpens = 32;
    // The three I/O control requests.
    static constexpr uint32_t kIoctlClose = 0x222C44;
    static constexpr uint32_t kIoctlSendUrb = 0x222C48;
    static constexpr uint32_t kIoctlOpen = 0x222C4C;

    // USB request status values written into a block.
    static constexpr uint32_t kStatusStall = 0xC0000004;
    static constexpr uint32_t kStatusNotResponding = 0xC0000005;
    static constexpr uint32_t kStatusDataUnderrun = 0xC0000012;
    static constexpr uint32_t kStatusDeviceGone = 0xC0007000;
    static constexpr uint32_t kStatusCanceled = 0xC0010000;
    static constexpr uint32_t kStatusInvalidFunction = 0x80000200;
    static constexpr uint32_t kStatusInvalidParameter = 0x80000300;

    // `fileDevice` tells which device an open interface file is on; `hubAt` which emulated
    // hub a device instance is (null when none).
    using FileDevice = std::function<bool(plat::Handle file, plat::DEVINST& devInst)>;
    using HubAt = std::function<EmulatedHub*(plat::DEVINST devInst)>;

    SimProxyDriver(const SimProcess& process, SimRegistry& registry, SimServiceManager& services, FileDevice fileDevice,
                   HubAt hubAt);

    // SimServiceManager::Driver
    uint32_t Load(const std::u16string& imagePath) override;
    bool Unload() override;
    bool Loaded() const { return m_loaded; }

    // The control device, as the device I/O seam reaches it.
    uint32_t OpenControl(plat::Handle& control);
    void CloseControl(plat::Handle control);
    bool OwnsControl(plat::Handle control) const { return m_controls.count(control) != 0; }
    uint32_t Control(plat::Handle control, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t& returned);

    // Inspection.
    int Opens() const { return static_cast<int>(m_controls.size()); }
    size_t ProxyHandles() const { return m_proxies.size(); }
    const std::vector<SimUrbRecord>& Urbs() const { return m_urbs; }
    void ClearUrbs() { m_urbs.clear(); }

private:
    struct Proxy {
        plat::Handle control = 0;
        plat::DEVINST devInst = 0;
        EmulatedHub* hub = nullptr;
        uint32_t enumerations = 0;  // the hub's arrival count when opened
    };
    void WriteRefCount();
    uint32_t OpenDevice(plat::Handle control, uint8_t* record);
    uint32_t SendUrb(const uint8_t* record);
    uint32_t CloseProxy(const uint8_t* record);

    const SimProcess& m_process;
    SimRegistry& m_registry;
    SimServiceManager& m_services;
    FileDevice m_fileDevice;
    HubAt m_hubAt;
    bool m_loaded = false;
    bool m_unloadPending = false;
    std::map<plat::Handle, int> m_controls;
    std::map<plat::Handle, Proxy> m_proxies;
    plat::Handle m_nextControl = 0xC000;
    plat::Handle m_nextProxy = 0x9A000010;
    std::vector<SimUrbRecord> m_urbs;
};

}  // namespace sim
