#pragma once
// The simulated machine's clock: virtual time that moves only when someone sleeps on it (or a
// simulated device spends time on a request), with events scheduled at points of that time.
// A test of a 10-second wait runs in microseconds and sees exactly the times the code asked
// for. For demos the clock can also run at real speed (a sleep then really sleeps).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "platform/Clock.h"

namespace sim {

class VirtualClock final : public plat::IClock {
public:
    using Callback = std::function<void()>;
    using EventId = uint64_t;  // 0 is never an id

    explicit VirtualClock(uint64_t startMs = 0);

    // Advances virtual time by `ms` and runs, in time order (same time: in scheduling order),
    // every event due up to the new time; NowMs() during a callback is the event's own time.
    // Callbacks run on the sleeping thread, outside the clock's lock, so they may schedule,
    // cancel or read the clock. In real-speed mode the call also sleeps for real (scaled).
    void Sleep(uint32_t ms) override;
    // Virtual milliseconds since the clock's epoch; never decreases.
    uint64_t NowMs() override;

    // Microsecond forms, for the modelled durations of simulated devices.
    uint64_t NowUs();
    void AdvanceUs(uint64_t us);

    // Schedules `callback` at an absolute virtual time or after a delay from now. An event at
    // or before now runs at the next Sleep/Advance (also Sleep(0)). Returns the event's id.
    EventId ScheduleAt(uint64_t atMs, Callback callback);
    EventId ScheduleAfter(uint64_t afterMs, Callback callback);
    EventId ScheduleAtUs(uint64_t atUs, Callback callback);
    // Removes a pending event; false when it has already run or was never scheduled.
    bool Cancel(EventId id);
    // Count of events not yet run.
    size_t Pending();

    // 0 (the default): fast mode, no real waiting. 1: real speed. Any other positive value
    // scales the real wait (0.1 = ten times faster than real).
    void SetSpeed(double scale);
    double Speed();

private:
    struct Key {
        uint64_t atUs;
        EventId id;
        bool operator<(const Key& o) const { return atUs != o.atUs ? atUs < o.atUs : id < o.id; }
    };
    void AdvanceTo(uint64_t targetUs);
    EventId InsertLocked(uint64_t atUs, Callback callback);
    void RealWait(uint64_t us, double scale);

    std::mutex m_mutex;
    uint64_t m_nowUs;
    EventId m_nextId = 1;
    double m_speed = 0.0;
    std::map<Key, Callback> m_events;
    std::map<EventId, uint64_t> m_eventTimes;  // id -> time, for Cancel
};

}  // namespace sim
