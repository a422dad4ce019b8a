#include "plugin/discovery/IDevFinder.h"

#include <algorithm>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "plugin/api/IDev.h"

namespace {

constexpr int kPollsPerSecond = 8;
constexpr uint32_t kPollSleepMs = 128;

// The wait of the finder: seconds × 8 polls, 128 ms apart, each after a countdown of the
// whole seconds left. Ends with the raw line end (when asked) and the result line.
template <typename Poll, typename Done>
bool WaitLoop(const char* func, const char* countdownText, int seconds, bool rawLineEnd, Poll poll, Done done,
              const char* trueLine, const char* falseLine) {
    CMsg* msg = CMsg::GetInstance();
    int64_t polls = seconds > 0 ? static_cast<int64_t>(seconds) * kPollsPerSecond : 0;
    while (polls > 0) {
        --polls;
        msg->NotifyCountdown(countdownText, static_cast<int>(polls / kPollsPerSecond), 0);
        poll();
        if (done()) {
            if (rawLineEnd) msg->PrintRaw(kTextPlain, "\n");
            msg->Print(kLevelDetail, func, "%s", trueLine);
            return true;
        }
        plat::Clock().Sleep(kPollSleepMs);
    }
    if (rawLineEnd) msg->PrintRaw(kTextPlain, "\n");
    msg->Print(kLevelFlow, func, "%s", falseLine);
    return false;
}

}  // namespace

bool IDevFinder::WaitDevConnect(IDev* dev, int seconds) {
    return WaitLoop(
        "IDevFinder::WaitDevConnect", "Wait Dev Connect", seconds, true, [this] { ArriveAllDevs(); },
        [dev] { return dev->InitDev(dev->GetSlaveAddr()) && dev->IsOnline(); }, "wait dev connect return true.\n",
        "wait dev connect return false.\n");
}

bool IDevFinder::WaitDevConnectEx(IDev* dev, int seconds) {
    return WaitLoop(
        "IDevFinder::WaitDevConnectEx", "Wait Dev Connect", seconds, true, [this] { ArriveAllDevsEx(); },
        [dev] { return dev->InitDev(dev->GetSlaveAddr()) && dev->IsOnline(); }, "wait dev connect return true.\n",
        "wait dev connect return false.\n");
}

bool IDevFinder::WaitDevUnconnect(IDev* dev, int seconds) {
    return WaitLoop(
        "IDevFinder::WaitDevUnconnect", "Wait Dev Unconnect", seconds, false, [this] { ArriveAllDevs(); },
        [dev] { return dev->IsOffline(); }, "wait dev unconnect return true.\n", "wait dev unconnect return false.\n");
}

bool IDevFinder::WaitHidDevConnect(HidConnectFlag* obj, int seconds) {
    obj->bConnected = 0;
    return WaitLoop(
        "IDevFinder::WaitHidDevConnect", "Wait Dev Connect", seconds, true, [this] { ArriveHidDevs(); },
        [obj] { return obj->bConnected == 1; }, "wait dev connect return true.\n", "wait dev connect return false.\n");
}

void IDevFinder::AddDev(IDev* dev) { m_vecDev.push_back(dev); }

void IDevFinder::RemoveDev(IDev* dev) { m_vecDev.erase(std::remove(m_vecDev.begin(), m_vecDev.end(), dev), m_vecDev.end()); }

void IDevFinder::FreeList(DevPortInfo* list) { delete[] list; }
