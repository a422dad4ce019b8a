#include "sim/clock/VirtualClock.h"

#include <chrono>
#include <thread>

namespace sim {

VirtualClock::VirtualClock(uint64_t startMs) : m_nowUs(startMs * 1000) {}

void VirtualClock::Sleep(uint32_t ms) { AdvanceUs(static_cast<uint64_t>(ms) * 1000); }

uint64_t VirtualClock::NowMs() { return NowUs() / 1000; }

uint64_t VirtualClock::NowUs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nowUs;
}

void VirtualClock::AdvanceUs(uint64_t us) {
    uint64_t target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = m_nowUs + us;
    }
    AdvanceTo(target);
}

void VirtualClock::AdvanceTo(uint64_t targetUs) {
    for (;;) {
        Callback callback;
        uint64_t waitUs = 0;
        uint64_t stopUs;
        double scale;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            scale = m_speed;
            auto first = m_events.begin();
            bool due = first != m_events.end() && first->first.atUs <= targetUs;
            stopUs = due ? first->first.atUs : targetUs;
            if (scale > 0.0 && stopUs > m_nowUs) {
                waitUs = stopUs - m_nowUs;  // real speed: let the time pass first
            } else {
                if (stopUs > m_nowUs) m_nowUs = stopUs;
                if (!due) return;
                callback = std::move(first->second);
                m_eventTimes.erase(first->first.id);
                m_events.erase(first);
            }
        }
        if (waitUs != 0) {
            RealWait(waitUs, scale);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (stopUs > m_nowUs) m_nowUs = stopUs;
            continue;
        }
        callback();
    }
}

void VirtualClock::RealWait(uint64_t us, double scale) {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<uint64_t>(static_cast<double>(us) * scale)));
}

VirtualClock::EventId VirtualClock::ScheduleAt(uint64_t atMs, Callback callback) {
    return ScheduleAtUs(atMs * 1000, std::move(callback));
}

VirtualClock::EventId VirtualClock::ScheduleAfter(uint64_t afterMs, Callback callback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return InsertLocked(m_nowUs + afterMs * 1000, std::move(callback));
}

VirtualClock::EventId VirtualClock::ScheduleAtUs(uint64_t atUs, Callback callback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return InsertLocked(atUs, std::move(callback));
}

VirtualClock::EventId VirtualClock::InsertLocked(uint64_t atUs, Callback callback) {
    EventId id = m_nextId++;
    m_events.emplace(Key{atUs, id}, std::move(callback));
    m_eventTimes.emplace(id, atUs);
    return id;
}

bool VirtualClock::Cancel(EventId id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_eventTimes.find(id);
    if (it == m_eventTimes.end()) return false;
    m_events.erase(Key{it->second, id});
    m_eventTimes.erase(it);
    return true;
}

size_t VirtualClock::Pending() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.size();
}

void VirtualClock::SetSpeed(double scale) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_speed = scale > 0.0 ? scale : 0.0;
}

double VirtualClock::Speed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_speed;
}

}  // namespace sim
