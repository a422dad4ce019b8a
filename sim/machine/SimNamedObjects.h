#pragma once
// The simulated machine's named objects: mutexes, events and the names of the pipes a server
// listens on. Waits run on the virtual clock. One thread at a time.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/NamedObjects.h"
#include "sim/clock/VirtualClock.h"

namespace sim {

class SimNamedObjects final : public plat::INamedObjects {
public:
    // An event wait looks at the event this often (virtual milliseconds).
    static constexpr uint32_t kWaitStepMs = 10;

    explicit SimNamedObjects(VirtualClock& clock) : m_clock(clock) {}

    // Server side.
    void CreateEvent(const std::u16string& name, bool autoReset);
    void DestroyEvent(const std::u16string& name);
    void SetEvent(const std::u16string& name);
    void CreatePipe(const std::u16string& name);
    void DestroyPipe(const std::u16string& name);
    bool PipeExists(const std::u16string& name) const;

    // Inspection.
    bool MutexExists(const std::u16string& name) const;
    int MutexOwners(const std::u16string& name) const;
    size_t OpenHandles() const { return m_handles.size(); }

    // plat::INamedObjects
    uint32_t CreateNamedMutex(const std::u16string& name, plat::Handle& mutex) override;
    uint32_t WaitMutex(plat::Handle mutex) override;
    uint32_t ReleaseMutex(plat::Handle mutex) override;
    uint32_t OpenNamedEvent(const std::u16string& name, plat::Handle& event) override;
    uint32_t WaitEvent(plat::Handle event, uint32_t timeoutMs) override;
    uint32_t WaitPipe(const std::u16string& name) override;
    void Close(plat::Handle h) override;

private:
    struct Mutex {
        int handles = 0;
        int owned = 0;
    };
    struct Event {
        bool autoReset = true;
        bool signalled = false;
    };
    struct Open {
        bool isMutex = false;
        std::u16string name;
    };
    static std::u16string Key(const std::u16string& name);

    VirtualClock& m_clock;
    std::map<std::u16string, Mutex> m_mutexes;
    std::map<std::u16string, Event> m_events;
    std::set<std::u16string> m_pipes;
    std::map<plat::Handle, Open> m_handles;
    plat::Handle m_nextHandle = 0x200;
};

}  // namespace sim
