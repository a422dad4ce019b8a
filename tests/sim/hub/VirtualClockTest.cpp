#include "sim/clock/VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(VirtualClock, SleepRunsDueEventsInTimeOrderAtTheirOwnTime) {
    sim::VirtualClock clock(1000);
    std::vector<std::string> ran;
    auto note = [&](const char* name) { return [&ran, &clock, name] { ran.push_back(name + std::to_string(clock.NowMs())); }; };
    clock.ScheduleAt(1300, note("c"));
    clock.ScheduleAfter(100, note("a"));
    clock.ScheduleAt(1100, note("b"));  // same time as "a": runs after it
    clock.ScheduleAt(1600, note("late"));
    clock.ScheduleAt(1200, [&] { clock.ScheduleAfter(50, note("nested")); });

    clock.Sleep(500);
    EXPECT_EQ(ran, (std::vector<std::string>{"a1100", "b1100", "nested1250", "c1300"}));
    EXPECT_EQ(clock.NowMs(), 1500u);
    EXPECT_EQ(clock.Pending(), 1u);
}

TEST(VirtualClock, CancelAndPastEvents) {
    sim::VirtualClock clock;
    int runs = 0;
    auto id = clock.ScheduleAfter(10, [&] { ++runs; });
    EXPECT_TRUE(clock.Cancel(id));
    EXPECT_FALSE(clock.Cancel(id));
    clock.Sleep(20);
    EXPECT_EQ(runs, 0);

    clock.ScheduleAt(5, [&] { ++runs; });  // already past: runs at the next sleep, time stays
    clock.Sleep(0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clock.NowMs(), 20u);
    EXPECT_FALSE(clock.Cancel(12345));
}

TEST(VirtualClock, AdvancesInMicroseconds) {
    sim::VirtualClock clock;
    bool ran = false;
    clock.ScheduleAtUs(1500, [&] { ran = true; });
    clock.AdvanceUs(999);
    EXPECT_EQ(clock.NowMs(), 0u);
    clock.AdvanceUs(501);
    EXPECT_TRUE(ran);
    EXPECT_EQ(clock.NowUs(), 1500u);
    EXPECT_EQ(clock.NowMs(), 1u);
}

// A worker sleeps and schedules while another thread reads: every event runs once and the
// reader never sees time go back.
TEST(VirtualClock, SleepingAndReadingFromTwoThreads) {
    sim::VirtualClock clock;
    std::atomic<int> runs{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            clock.ScheduleAfter(i % 7, [&] { ++runs; });
            clock.Sleep(3);
        }
        clock.Sleep(10);
        done = true;
    });
    uint64_t last = 0;
    bool monotonic = true;
    while (!done) {
        uint64_t now = clock.NowMs();
        monotonic = monotonic && now >= last;
        last = now;
    }
    worker.join();
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(runs.load(), 2000);
    EXPECT_EQ(clock.NowMs(), 6010u);
}

}  // namespace
