// The whole chain on the simulated machine: the finder finds the configured hub, the access
// layer opens it through the proxy driver with selective suspend switched off, the hub device
// reads its version, and the removal switches suspend back on; then the driver goes.
#include <gtest/gtest.h>

#include "plugin/discovery/HubFind.h"
#include "plugin/engine/HubDev.h"
#include "plugin/engine/RequestCMD.h"
#include "tests/access/AccessScene.h"

namespace accesstest {
namespace {

class ChainTest : public AccessScene {
protected:
    ~ChainTest() override { CRequestCMD::GetInstance()->SetPropertyEx(nullptr); }
};

TEST_F(ChainTest, FinderAccessLayerDriverAndHub) {
    const sim::HubConfig& config = Hub().Config();
    ASSERT_TRUE(Hub().PowerSavingEnabled());
    ASSERT_NE(property->InitProxyDriver(), 0u);
    CRequestCMD::GetInstance()->SetPropertyEx(property.get());
    {
        CHubDev dev;
        dev.AddVidPid(config.pid, config.vid);
        CHubFind finder;
        finder.AddDev(&dev);

        ASSERT_TRUE(finder.WaitDevConnect(&dev, 10));
        EXPECT_FALSE(Hub().PowerSavingEnabled());
        EXPECT_EQ(property->Record().bOpen, 1u);
        uint16_t version = 0;
        ASSERT_TRUE(dev.ReadVersionEx(&version));
        EXPECT_EQ(version, config.version);

        ASSERT_TRUE(finder.DummyRemove(&dev));
        EXPECT_TRUE(Hub().PowerSavingEnabled()) << "switched back on at Remove";
        EXPECT_EQ(machine->DeviceIo().OpenInterfaceFiles(), 0u);
    }
    CRequestCMD::GetInstance()->SetPropertyEx(nullptr);
    EXPECT_NE(property->VH_UnInitProxyDriver(), 0u);
    EXPECT_FALSE(machine->Services().ServiceExists(u"VxsUpx"));
}

}  // namespace
}  // namespace accesstest
