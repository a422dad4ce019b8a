// On a platform without a proxy driver, service manager, WMI or hub service (the Linux build's
// null seams), the access layer fails every device operation cleanly.
#include <gtest/gtest.h>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "plugin/access/PropertyEx.h"
#include "plugin/access/ProxyDriver.h"
#include "sim/clock/VirtualClock.h"

namespace {

TEST(NullPlatform, TheDriverDoesNotLoadAndNoDeviceOpens) {
    sim::VirtualClock clock;  // the switch's retries must not sleep for real
    plat::SetClock(&clock);
    CProxyDriver driver(DriverImage{});
    CPropertyEx property(driver);
    EXPECT_EQ(property.InitProxyDriver(), 0u);
    EXPECT_FALSE(driver.IsLoaded());
    EXPECT_EQ(property.Vq_OpenDeviceByDevInst(1), 0xFFFFFFFFu);
    EXPECT_NE(property.Vq_SendVDCmd(0xC0, 0x09, 0, 0, nullptr, 0, 5000), 0u);
    EXPECT_EQ(property.VH_UnInitProxyDriver(), 1u);
    plat::SetClock(nullptr);
}

}  // namespace
