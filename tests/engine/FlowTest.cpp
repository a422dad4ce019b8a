// The update flow's stand-alone erase on the hub device against an emulated hub, with a finder
// that follows the hub on and off the bus.
#include <gtest/gtest.h>

#include <algorithm>

#include "plugin/discovery/IDevFinder.h"
#include "plugin/engine/HubDev.h"
#include "plugin/engine/UniversalFlow.h"
#include "sim/hub/FirmwareImage.h"
#include "sim/hub/HubFault.h"
#include "tests/engine/EngineScene.h"

namespace {

// Reports the one emulated hub's arrivals and removals to the device objects, as the real
// finder does from the device tree.
class BusFinder : public IDevFinder {
public:
    explicit BusFinder(sim::EmulatedHub& hub) : m_hub(hub) {}
    void ArriveAllDevs() override {
        const bool present = m_hub.OnBus();
        for (IDev* dev : m_vecDev) {
            if (present && !m_known) dev->Arrive(1);
            if (!present && m_known) dev->Remove();
        }
        m_known = present;
    }
    bool DummyRemove(IDev* dev) override {
        m_known = false;
        return dev->Remove();
    }

private:
    sim::EmulatedHub& m_hub;
    bool m_known = false;
};

class FlowTest : public EngineScene {};

TEST_F(FlowTest, TheStandAloneEraseErasesOnlyInRomCode) {
    struct Case {
        const char* name;
        const char* fault;  // "" for none
        bool erased;
    } cases[] = {
        {"the hub restarts into ROM code", "", true},
        // The status read after the restart fails: a hub that seems to run its firmware is
        // never erased.
        {"status unreadable after the reset", "GetStatus:2:stall", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::HubConfig config = FlashHub();
        if (*c.fault) {
            sim::HubFault fault;
            ASSERT_TRUE(sim::ParseHubFault(c.fault, fault));
            config.faults.push_back(fault);
        }
        StartHub(config);
        log = CaptureResponder();  // each case's own log lines
        CHubDev dev;
        BusFinder finder(*hub);
        finder.AddDev(&dev);
        CUniversalFlow flow(&finder, &dev);
        EXPECT_EQ(flow.DevErase(), c.erased);
        const std::vector<std::string> names = RequestNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "EraseFlash"), c.erased ? 1 : 0);
        EXPECT_EQ(log.Has("CUniversalFlow::DevErase", "dev is not rom code after reset,flash not erased\n"), !c.erased);
    }
}

TEST_F(FlowTest, ADualBankHubIsWrittenFromItsFirmwareOnlyRightAfterAStatusThatWasRead) {
    // A dual-bank hub running its firmware is written without a restart, so the status read
    // just before the first write is what says the hub is dual bank and runs its firmware: a
    // failed read says nothing (the device's probes take it for flash firmware). Each status
    // read of the update fails in turn; no write may follow a failed read without a good one.
    for (uint32_t failing = 0; failing <= 6; ++failing) {
        SCOPED_TRACE(failing);
        sim::HubConfig config = FlashHub();
        config.dualBank = true;
        if (failing != 0) config.faults.push_back({"GetStatus", failing, sim::HubFaultKind::Stall});
        StartHub(config);
        log = CaptureResponder();
        CHubDev dev;
        dev.SetFwBuf(sim::MakeFirmwareImage(0x0110));
        BusFinder finder(*hub);
        finder.AddDev(&dev);
        CUniversalFlow flow(&finder, &dev);
        const bool updated = flow.DevUpdate();
        if (failing == 0) {
            EXPECT_TRUE(updated);
        }
        bool lastStatusRead = false, written = false;
        for (const sim::HubRequestRecord& r : hub->Requests()) {
            if (r.name == "GetStatus") lastStatusRead = r.result == sim::HubResult::Ok;
            if (r.name == "WriteFlash" && !written) {
                written = true;
                EXPECT_TRUE(lastStatusRead);
            }
        }
        EXPECT_EQ(written, !log.Has("CUniversalFlow::DevUpdate",
                                    "flash is not dual bank or dev is rom code,flash not written\n"));
    }
}

}  // namespace
