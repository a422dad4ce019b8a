// The whole chain on the simulated machine: the finder finds the configured hub, the access
// layer opens it through the proxy driver with selective suspend switched off, the hub device
// reads its version, and the removal switches suspend back on; then the driver goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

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

// An IN request that the hub answers with fewer bytes than it asked for fails: the count the
// simulated driver writes back into the request block is less than the buffer, and a short
// status must not be read as one (its missing bytes, zero-filled, would say "ROM code, version
// 0, single bank"). The same request without the fault succeeds, so the fault is the reason.
TEST_F(ChainTest, AShortReplyToAnInRequestFails) {
    ASSERT_NE(property->InitProxyDriver(), 0u);
    ASSERT_EQ(property->Vq_OpenDeviceByDevInst(HubNode()), 0u);
    CRequestCMD* cmd = CRequestCMD::GetInstance();
    cmd->SetPropertyEx(property.get());
    ASSERT_EQ(cmd->VqHub_SetVdCmd(1), 0u);  // register and flash requests need the mode

    HubStatus status;
    uint8_t reg = 0;
    std::vector<uint8_t> flash(4096);
    struct Row {
        const char* request;
        std::function<uint32_t()> send;
        uint32_t asked, got;
    };
    const Row rows[] = {
        {"GetStatus", [&] { return cmd->VqHub_GetStatus(&status); }, 20, 10},
        {"ReadReg", [&] { return cmd->VqHub_ReadReg(0xD800, &reg, 1); }, 1, 0},
        {"ReadFlash", [&] { return cmd->Vq_ReadFlash(0, flash.data(), 4096); }, 4096, 2048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        ASSERT_TRUE(Hub().AddFault({row.request, Hub().RequestCount(row.request) + 1, sim::HubFaultKind::Short}));
        EXPECT_EQ(row.send(), IPropertyEx::kErrShortReply);
        EXPECT_EQ(machine->Driver().Urbs().back().status, 0u) << "a vendor block allows short transfers";
        char line[80];
        std::snprintf(line, sizeof line, "VqHub_SendVDCmd -> short reply %u of %u bytes\n", row.got, row.asked);
        EXPECT_TRUE(Logged("CPropertyEx::Vq_SendVDCmd", line)) << line;
        EXPECT_TRUE(Logged("CPropertyEx::Vq_SendVDCmd", "VqHub_SendVDCmd -> return 13\n"));
        EXPECT_EQ(row.send(), 0u) << "answered whole, the same request succeeds";
    }
    // Read whole, the status is the hub's: flash firmware at its version.
    EXPECT_TRUE(status.RunsFlash());
    EXPECT_EQ(status.Version(), Hub().Config().version);
    EXPECT_EQ(reg, 0x40);

    cmd->SetPropertyEx(nullptr);
    property->Vq_CloseDevice();
    EXPECT_NE(property->VH_UnInitProxyDriver(), 0u);
}

}  // namespace
}  // namespace accesstest
