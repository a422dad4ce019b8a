#include "sim/machine/SimNamedObjects.h"

#include <algorithm>

namespace sim {
namespace {
constexpr uint32_t kNotOwner = 288;
}

std::u16string SimNamedObjects::Key(const std::u16string& name) {
    std::u16string key = name;
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return key;
}

void SimNamedObjects::CreateEvent(const std::u16string& name, bool autoReset) {
    m_events[Key(name)] = Event{autoReset, false};
}
void SimNamedObjects::DestroyEvent(const std::u16string& name) { m_events.erase(Key(name)); }
void SimNamedObjects::SetEvent(const std::u16string& name) {
    auto it = m_events.find(Key(name));
    if (it != m_events.end()) it->second.signalled = true;
}
void SimNamedObjects::CreatePipe(const std::u16string& name) { m_pipes.insert(Key(name)); }
void SimNamedObjects::DestroyPipe(const std::u16string& name) { m_pipes.erase(Key(name)); }
bool SimNamedObjects::PipeExists(const std::u16string& name) const { return m_pipes.count(Key(name)) != 0; }

bool SimNamedObjects::MutexExists(const std::u16string& name) const { return m_mutexes.count(Key(name)) != 0; }
int SimNamedObjects::MutexOwners(const std::u16string& name) const {
    auto it = m_mutexes.find(Key(name));
    return it == m_mutexes.end() ? 0 : it->second.owned;
}

uint32_t SimNamedObjects::CreateNamedMutex(const std::u16string& name, plat::Handle& mutex) {
    ++m_mutexes[Key(name)].handles;
    mutex = m_nextHandle++;
    m_handles[mutex] = {true, Key(name)};
    return 0;
}

uint32_t SimNamedObjects::WaitMutex(plat::Handle mutex) {
    auto it = m_handles.find(mutex);
    if (it == m_handles.end() || !it->second.isMutex) return plat::err::kInvalidHandle;
    ++m_mutexes[it->second.name].owned;  // one thread: the mutex is always free or already ours
    return 0;
}

uint32_t SimNamedObjects::ReleaseMutex(plat::Handle mutex) {
    auto it = m_handles.find(mutex);
    if (it == m_handles.end() || !it->second.isMutex) return plat::err::kInvalidHandle;
    Mutex& m = m_mutexes[it->second.name];
    if (m.owned == 0) return kNotOwner;
    --m.owned;
    return 0;
}

uint32_t SimNamedObjects::OpenNamedEvent(const std::u16string& name, plat::Handle& event) {
    event = plat::kNullHandle;
    if (!m_events.count(Key(name))) return plat::err::kFileNotFound;
    event = m_nextHandle++;
    m_handles[event] = {false, Key(name)};
    return 0;
}

uint32_t SimNamedObjects::WaitEvent(plat::Handle event, uint32_t timeoutMs) {
    auto it = m_handles.find(event);
    if (it == m_handles.end() || it->second.isMutex) return plat::err::kInvalidHandle;
    const std::u16string name = it->second.name;
    for (uint32_t waited = 0;;) {
        auto ev = m_events.find(name);
        if (ev != m_events.end() && ev->second.signalled) {
            if (ev->second.autoReset) ev->second.signalled = false;
            return 0;
        }
        if (waited >= timeoutMs) return plat::err::kWaitTimeout;
        uint32_t step = std::min(kWaitStepMs, timeoutMs - waited);
        m_clock.Sleep(step);
        waited += step;
    }
}

uint32_t SimNamedObjects::WaitPipe(const std::u16string& name) {
    return PipeExists(name) ? 0 : plat::err::kFileNotFound;
}

void SimNamedObjects::Close(plat::Handle h) {
    auto it = m_handles.find(h);
    if (it == m_handles.end()) return;
    if (it->second.isMutex) {
        auto m = m_mutexes.find(it->second.name);
        if (m != m_mutexes.end() && --m->second.handles == 0) m_mutexes.erase(m);
    }
    m_handles.erase(it);
}

}  // namespace sim
