// The exported device class: IDev's neutral defaults, copies and release.
#include <gtest/gtest.h>

#include "plugin/api/CDev.h"

TEST(CDevTest, ANewObjectAnswersWithTheNeutralDefaults) {
    CDev dev;
    EXPECT_EQ(dev.GetFwFinder(), nullptr);
    EXPECT_EQ(dev.GetMaster(), nullptr);
    EXPECT_EQ(dev.GetState(), nullptr);
    EXPECT_EQ(dev.FindState(0), nullptr);
    EXPECT_EQ(dev.GetLevel(), -1);
    EXPECT_EQ(dev.GetPort(), -1);
    EXPECT_TRUE(dev.GetLocation().empty());
    EXPECT_FALSE(dev.Reset2Rom());
    EXPECT_FALSE(dev.IsOnline());
    EXPECT_FALSE(dev.IsMatch(1));
    EXPECT_TRUE(dev.InitDev(0));
    EXPECT_TRUE(dev.UnInitDev(0));
    uint16_t version = 0;
    EXPECT_FALSE(dev.GetVersionFromBuf(&version, 1));
    EXPECT_EQ(dev.I2CWriteImpl(0, "x", 1), 0xFFFFFFFFu);
    const uint8_t first = 0;
    EXPECT_EQ(dev.VendorBlockWrite(&first, 0, 0, nullptr, 0, 0), 0xFFFFFFFFu);
    int pid = 0, vid = 0;
    uint32_t index = 0;
    dev.AddVidPid(1, 2);  // stores nothing
    EXPECT_FALSE(dev.GetVidPid(&pid, &vid, &index));
}

TEST(CDevTest, CopiesOwnTheirImageAndShareTheRest) {
    CDev master;
    auto* dev = new CDev;
    dev->SetFwBuf({1, 2, 3});
    dev->SetMaster(&master);
    dev->SetSlaveAddr(0x50);
    CDev copy(*dev);
    CDev assigned;
    assigned = *dev;
    dev->Release();  // destroys the original; the copies and the master stay intact
    for (CDev* c : {&copy, &assigned}) {
        EXPECT_EQ(c->GetFwBuf(), (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(c->GetMaster(), &master);
        EXPECT_EQ(c->GetSlaveAddr(), 0x50);
    }
    copy.SetFwBuf({4});
    EXPECT_EQ(assigned.GetFwBuf(), (std::vector<uint8_t>{1, 2, 3}));
    CDev& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.GetFwBuf(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(master.GetFwBuf().size(), 0u);
}
