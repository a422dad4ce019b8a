#include "sim/machine/SimHubService.h"

#include <algorithm>

#include "sim/machine/SimNamedObjects.h"

namespace sim {
namespace {
constexpr uint32_t kPipeBusy = 231;
}

SimHubService::SimHubService(VirtualClock& clock, SimNamedObjects& objects, Switcher switcher)
    : m_clock(clock), m_objects(objects), m_switcher(std::move(switcher)) {}

SimHubService::~SimHubService() {
    for (VirtualClock::EventId id : m_pending) m_clock.Cancel(id);
}

void SimHubService::SetPresent(bool present) {
    if (present == m_present) return;
    m_present = present;
    if (present) {
        m_objects.CreatePipe(kPipeName);
        m_objects.CreateEvent(kEventName, true);
    } else {
        m_objects.DestroyPipe(kPipeName);
        m_objects.DestroyEvent(kEventName);
        m_pipes.clear();
    }
}

uint32_t SimHubService::OpenPipe(plat::Handle& pipe) {
    pipe = plat::kInvalidHandle;
    if (!m_present) return plat::err::kFileNotFound;
    if (!m_pipes.empty()) return kPipeBusy;  // one instance, one client at a time
    pipe = m_nextPipe++;
    m_pipes.push_back(pipe);
    return 0;
}

bool SimHubService::OwnsPipe(plat::Handle pipe) const {
    return std::find(m_pipes.begin(), m_pipes.end(), pipe) != m_pipes.end();
}

void SimHubService::ClosePipe(plat::Handle pipe) { m_pipes.erase(std::remove(m_pipes.begin(), m_pipes.end(), pipe), m_pipes.end()); }

bool SimHubService::Parse(const std::vector<uint8_t>& request, bool& enable, std::vector<std::u16string>& ids) {
    ids.clear();
    if (request.empty() || request[0] > 1) return false;
    enable = request[0] == 1;
    std::u16string id;
    for (size_t at = 1; at + 1 < request.size(); at += 2) {
        char16_t c = static_cast<char16_t>(request[at] | request[at + 1] << 8);
        if (c != 0) {
            id.push_back(c);
            continue;
        }
        if (id.empty()) return true;  // the closing empty string
        ids.push_back(id);
        id.clear();
    }
    return false;  // no end of list
}

uint32_t SimHubService::Write(plat::Handle pipe, const uint8_t* data, uint32_t size) {
    if (!OwnsPipe(pipe)) return plat::err::kInvalidHandle;
    std::vector<uint8_t> request(data, data + size);
    m_requests.push_back(request);
    if (m_hung) return 0;
    bool enable = false;
    std::vector<std::u16string> ids;
    bool valid = Parse(request, enable, ids);
    VirtualClock::EventId id = m_clock.ScheduleAfter(kProcessingMs, [this, valid, enable, ids] {
        if (valid)
            for (const std::u16string& instanceId : ids) m_switcher(instanceId, enable);
        m_objects.SetEvent(kEventName);
    });
    m_pending.push_back(id);
    return 0;
}

}  // namespace sim
