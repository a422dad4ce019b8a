// What the real device tree answers on this machine (a Windows without USB hubs, or Wine):
// no hub is present, an unknown device instance is unknown, and the finder waits in vain
// without an enumeration failure.
#include <gtest/gtest.h>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "platform/DeviceTree.h"
#include "plugin/discovery/HubFind.h"
#include "sim/clock/VirtualClock.h"
#include "tests/discovery/DiscoveryScene.h"
#include "tests/support/CaptureResponder.h"

namespace disco {
namespace {

using plat::IDeviceTree;

TEST(RealTreeTest, FindsNoHubAndKnowsNoDeviceInstance) {
    IDeviceTree& tree = plat::RealDeviceTree();
    plat::DeviceSet hubs = tree.GetClassDevs(plat::kGuidDevInterfaceUsbHub);
    EXPECT_TRUE(hubs.valid);
    EXPECT_TRUE(hubs.devices.empty());

    const DEVINST unknown = 0x7FFF0001;
    std::u16string id;
    DEVINST out = 1;
    uint32_t type = 0, size = 64;  // (Wine's node status is a stub that answers success)
    uint8_t buffer[64];
    EXPECT_EQ(tree.CmGetDeviceId(unknown, id), IDeviceTree::kCrNoSuchDevnode);
    EXPECT_EQ(tree.CmGetParent(unknown, out), IDeviceTree::kCrNoSuchDevnode);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(tree.CmGetProperty(unknown, plat::kDevPKeyHardwareIds, type, buffer, size), IDeviceTree::kCrNoSuchDevnode);
    EXPECT_EQ(size, 0u);
    std::u16string path;
    uint32_t detail = 0;
    EXPECT_NE(tree.GetInterfacePath(unknown, plat::kGuidDevInterfaceUsbHub, 0, path, detail), 0u);
    // An empty instance ID is refused, never handed to the setup API as "every device".
    plat::DeviceSet none = tree.GetDevsById(u"");
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.lastError, 87u);
    EXPECT_TRUE(none.devices.empty());
}

TEST(RealTreeTest, TheFinderWaitsInVain) {
    sim::VirtualClock clock;
    plat::SetClock(&clock);
    CaptureResponder log;
    CMsg::GetInstance()->AddResponder(&log);
    {
        CHubFind finder;
        ProbeDev dev(0x2E8A, 0x5411);
        finder.AddDev(&dev);
        EXPECT_FALSE(finder.WaitDevConnect(&dev, 1));
        EXPECT_TRUE(finder.Known().empty());
    }
    EXPECT_EQ(log.countdowns.size(), 8u);
    for (const std::string& body : log.Bodies()) EXPECT_EQ(body.find("SetupDiGetClassDevs failed"), std::string::npos);
    CMsg::GetInstance()->RemoveAllResponders();
    plat::SetClock(nullptr);
}

}  // namespace
}  // namespace disco
