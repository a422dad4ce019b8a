// A hub reset seen through the finder with the real hub device, access layer and simulated
// machine: the hub leaves, the device waiting for it goes offline without switching selective
// suspend back on, and the hub returns in ROM code as another device instance.
#include <gtest/gtest.h>

#include <memory>

#include "common/Msg.h"
#include "plugin/access/PropertyEx.h"
#include "plugin/access/ProxyDriver.h"
#include "plugin/discovery/HubFind.h"
#include "plugin/engine/HubDev.h"
#include "plugin/engine/RequestCMD.h"
#include "sim/machine/SimMachine.h"
#include "tests/support/CaptureResponder.h"

namespace disco {
namespace {

class ResetCycleTest : public ::testing::Test {
protected:
    ResetCycleTest() {
        sim::SimHubSpec spec;
        spec.config.romPid = 0x5410;
        spec.config.companion = true;
        spec.ports = {3, 2};
        sim::SimMachineConfig config;
        config.hubs.push_back(spec);
        machine = std::make_unique<sim::SimMachine>(config);
        machine->Install();
        CMsg::GetInstance()->AddResponder(&log);
    }
    ~ResetCycleTest() override {
        CRequestCMD::GetInstance()->SetPropertyEx(nullptr);
        CMsg::GetInstance()->RemoveAllResponders();
    }

    std::vector<uint8_t> image = sim::SimMachine::ProxyDriverImage();
    std::unique_ptr<sim::SimMachine> machine;
    CaptureResponder log;
};

TEST_F(ResetCycleTest, TheFinderFollowsTheHubThroughAResetIntoRomCode) {
    sim::EmulatedHub& hub = machine->Hub(0);
    const sim::HubConfig& config = hub.Config();
    CProxyDriver driver({image.data(), static_cast<uint32_t>(image.size())});
    CPropertyEx property(driver);
    ASSERT_NE(property.InitProxyDriver(), 0u);
    CRequestCMD::GetInstance()->SetPropertyEx(&property);
    {
        CHubDev dev;
        dev.AddVidPid(config.pid, config.vid);
        dev.AddVidPid(config.romPid, config.vid);
        dev.SetTopo(2, 2);
        CHubFind finder;
        finder.AddDev(&dev);

        ASSERT_TRUE(finder.WaitDevConnect(&dev, 10));
        DEVINST flashNode = machine->HubDevInst(0);
        EXPECT_TRUE(dev.IsSameDevInst(flashNode));  // not the SuperSpeed companion
        EXPECT_FALSE(hub.PowerSavingEnabled());
        dev.JudgeCodeMode(&dev);
        ASSERT_TRUE(dev.ForceReset2Rom());

        ASSERT_TRUE(finder.WaitDevUnconnect(&dev, 10));
        EXPECT_FALSE(dev.IsSameDevInst(flashNode));
        EXPECT_FALSE(hub.PowerSavingEnabled()) << "a hub expected back keeps suspend off";

        ASSERT_TRUE(finder.WaitDevConnect(&dev, 10));
        EXPECT_TRUE(hub.InRomCode());
        DEVINST romNode = machine->HubDevInst(0);
        EXPECT_NE(romNode, flashNode);
        EXPECT_TRUE(dev.IsSameDevInst(romNode));

        ASSERT_TRUE(finder.DummyRemove(&dev));
        EXPECT_TRUE(hub.PowerSavingEnabled());
    }
    CRequestCMD::GetInstance()->SetPropertyEx(nullptr);
    EXPECT_NE(property.VH_UnInitProxyDriver(), 0u);
}

}  // namespace
}  // namespace disco
