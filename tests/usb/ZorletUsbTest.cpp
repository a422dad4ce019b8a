// The product module Zorlet.so, loaded by file name, updates the emulated hub through its real
// Linux backend: libusb's device list and hot-plug events over the testbed's sysfs and
// uevents, control transfers as usbfs URBs, the power switch in sysfs "power/control".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/hub/FirmwareImage.h"
#include "sim/hub/HubFault.h"
#include "tests/usb/HubTestbed.h"
#include "tests/usb/UsbPackage.h"

namespace {

using namespace std::chrono_literals;
using usbtest::ControlOutcome;
using usbtest::HubTestbed;
using usbtest::HubTestbedOptions;
using usbtest::HubUrbRecord;

constexpr uint16_t kOldVersion = 0x0102;

HubTestbedOptions Options(double timeScale, const std::string& faults = "", bool dualBank = false) {
    HubTestbedOptions options;
    options.hub.vid = 0x0A1B;
    options.hub.pid = 0x1234;
    options.hub.romPid = 0x1233;
    options.hub.version = kOldVersion;
    options.hub.dualBank = dualBank;
    options.hub.flashSize = 0x10000;  // one 64 KiB sector: one erase of 0.6 s
    options.timeScale = timeScale;
    if (!faults.empty()) {
        EXPECT_TRUE(sim::ParseHubFaults(faults, options.hub.faults)) << faults;
    }
    return options;
}

bool IsVendor(const HubUrbRecord& urb) { return (urb.setup[0] & 0x60) == 0x40; }
bool Is(const HubUrbRecord& urb, uint8_t type, uint8_t request) { return urb.setup[0] == type && urb.setup[1] == request; }

// What must hold after any update on this path, whatever its outcome.
void ExpectCleanEnd(HubTestbed& testbed, bool dualBank = false) {
    std::vector<HubUrbRecord> urbs = testbed.HubUrbs();
    for (const HubUrbRecord& urb : urbs) {
        // The hub is kept awake while it is spoken to.
        if (IsVendor(urb)) {
            EXPECT_EQ(urb.powerControl, "on") << "request 0x" << std::hex << int(urb.setup[1]) << " to " << urb.devnode;
        }
        // A single-bank hub is written only while it runs its ROM code.
        if (!dualBank && Is(urb, 0x40, 0xC8)) {
            EXPECT_TRUE(urb.romCode) << "flash write under the running firmware";
        }
    }
    // Every handle is closed, and the hub's power setting is what the kernel gave it.
    EXPECT_TRUE(testbed.WaitUntil([&] { return testbed.OpenHubFiles() == 0; }, 2s)) << testbed.OpenHubFiles();
    if (!testbed.DevNode().empty()) {
        EXPECT_EQ(testbed.PowerControl(), "auto");
    }
    EXPECT_TRUE(testbed.Unhandled().empty());
}

class ZorletUsbTest : public ::testing::Test {
protected:
    void StartScene(HubTestbedOptions options) {
        testbed = std::make_unique<HubTestbed>(std::move(options));
        std::string error;
        if (!testbed->Start(error)) GTEST_SKIP() << "umockdev cannot present the hub: " << error;
        ASSERT_TRUE(package.Start());
    }
    std::unique_ptr<HubTestbed> testbed;
    UsbPackage package;
};

TEST_F(ZorletUsbTest, UpdatesTheHubThroughLibusbAndReadsTheNewVersionBack) {
    StartScene(Options(1.0));
    if (IsSkipped()) return;
    int major = 0, minor = 0;
    ASSERT_TRUE(package.DeviceVersion(major, minor)) << package.LogTail();
    EXPECT_EQ(major * 100 + minor, 102);
    EXPECT_TRUE(testbed->WaitUntil([&] { return testbed->OpenHubFiles() == 0; }, 2s));
    EXPECT_EQ(testbed->PowerControl(), "auto");

    std::vector<int> percents;
    std::u16string message;
    ASSERT_TRUE(package.Update(percents, message)) << package.LogTail();
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(testbed->Hub().RunningVersion(), 0x0110);
    EXPECT_FALSE(testbed->Hub().InRomCode());
    ASSERT_TRUE(package.DeviceVersion(major, minor));
    EXPECT_EQ(major * 100 + minor, 110);

    // Through ROM code and back: two re-enumerations, each under a new address.
    std::vector<usbtest::HubArrival> arrivals = testbed->Arrivals();
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(arrivals[1].pid, 0x1233);
    EXPECT_TRUE(arrivals[1].romCode);
    EXPECT_EQ(arrivals[2].pid, 0x1234);
    EXPECT_TRUE(arrivals[1].opened && arrivals[2].opened);

    // The erase sequence before the first flash write, the read-back after the last.
    std::vector<HubUrbRecord> urbs = testbed->HubUrbs();
    auto find = [&](uint8_t type, uint8_t request) {
        return std::find_if(urbs.begin(), urbs.end(), [&](const HubUrbRecord& u) { return Is(u, type, request); });
    };
    auto erase = find(0x40, 0xE8);
    auto firstWrite = find(0x40, 0xC8);
    auto firstRead = find(0xC0, 0xD8);
    ASSERT_NE(erase, urbs.end());
    ASSERT_NE(firstRead, urbs.end());
    EXPECT_LT(erase, firstWrite);
    auto count = [&](uint8_t type, uint8_t request) {
        return std::count_if(urbs.begin(), urbs.end(), [&](const HubUrbRecord& u) { return Is(u, type, request); });
    };
    // 32 KiB in eight blocks, read back in ROM code (the self-check belongs to the firmware).
    EXPECT_EQ(count(0x40, 0xC8), 8);
    EXPECT_EQ(count(0xC0, 0xD8), 8);
    EXPECT_LT(firstWrite, firstRead);
    ExpectCleanEnd(*testbed);
}

TEST_F(ZorletUsbTest, FindsTheHubByLevelAndPortFromItsPortPath) {
    // The hub at port 2 of a plain hub at root port 3: tier 2, port 2.
    HubTestbedOptions options = Options(1.0);
    options.ports = {3, 2};
    testbed = std::make_unique<HubTestbed>(std::move(options));
    std::string error;
    if (!testbed->Start(error)) GTEST_SKIP() << "umockdev cannot present the hub: " << error;
    UsbPackage placed("Level=2\r\nPort=2\r\n");
    ASSERT_TRUE(placed.Start());
    int major = 0, minor = 0;
    ASSERT_TRUE(placed.DeviceVersion(major, minor)) << placed.LogTail();
    EXPECT_EQ(major * 100 + minor, 102);
    ExpectCleanEnd(*testbed);
}

// A slice of the fault sweep on this path (the hub's timeline runs four times faster than
// real time, so that a case takes about a second). Whatever the fault: a reported success
// means the hub runs the image's version; a failure before the erase leaves the old
// firmware; a second update brings the hub to the new firmware; no handle stays open and
// power/control ends as it was.
TEST_F(ZorletUsbTest, FaultSliceKeepsTheInvariants) {
    struct Case {
        const char* fault;
        bool dualBank;
    };
    const std::vector<Case> cases = {
        {"SetVdCmd:2:stall", false},      // the update's first handshake refused
        {"GetStatus:3:stall", false},     // the update's status read
        {"FWReset:1:drop", false},        // power cut on the reset to ROM code
        {"EraseFlash:1:stall", false},    // in ROM code, nothing erased
        {"EraseFlash:1:drop", false},     // power cut during the erase: no image left
        {"WriteFlash:3:stall", false},    // half written
        {"WriteFlash:5:timeout", false},  // a block never completes: libusb's time-out ends it
        {"WriteFlash:2:flip", false},     // a bit flips: the read-back compare finds it
        {"ReadFlash:8:stall", false},     // the read-back fails at its last block
        {"Reset2Flash:1:drop", false},    // power cut on the reset to the new firmware
        {"VerifyFlash:1:stall", true},    // dual bank: written under the firmware, its self-check fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        UsbPackage pkg;
        HubTestbed bed(Options(0.25, c.fault, c.dualBank));
        std::string error;
        if (!bed.Start(error)) GTEST_SKIP() << "umockdev cannot present the hub: " << error;
        const std::vector<uint8_t> oldFlash = bed.Hub().Flash(0);
        ASSERT_TRUE(pkg.Start());
        int major = 0, minor = 0;
        pkg.DeviceVersion(major, minor);

        std::vector<int> percents;
        std::u16string message;
        const bool first = pkg.Update(percents, message);
        if (first) {
            EXPECT_EQ(bed.Hub().RunningVersion(), 0x0110) << pkg.LogTail();
            EXPECT_FALSE(bed.Hub().InRomCode());
        } else {
            // Either the flow failed (progress back to 0), or the read of the new version did.
            EXPECT_TRUE(message == u"Update Dev Fail" || message == u"Read Dev Version Fail");
            std::vector<HubUrbRecord> urbs = bed.HubUrbs();
            const bool erased = std::any_of(urbs.begin(), urbs.end(), [](const HubUrbRecord& u) {
                return Is(u, 0x40, 0xE8) && u.outcome != ControlOutcome::Kind::Stall;
            });
            if (!erased) {
                EXPECT_EQ(bed.Hub().Flash(0), oldFlash) << "flash changed without an erase";
            }
        }
        ExpectCleanEnd(bed, c.dualBank);

        // The user runs the update again.
        percents.clear();
        EXPECT_TRUE(pkg.Update(percents, message)) << pkg.LogTail();
        EXPECT_EQ(bed.Hub().RunningVersion(), 0x0110);
        ASSERT_TRUE(pkg.DeviceVersion(major, minor));
        EXPECT_EQ(major * 100 + minor, 110);
        ExpectCleanEnd(bed, c.dualBank);
        pkg.Stop();
    }
}

}  // namespace
