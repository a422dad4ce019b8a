// The simulated plug-in's own files in a package folder ("hubsim.ini", a flash image, the
// hub's state file) may be anything: the module refuses what it cannot use with a line in
// "info.txt" and carries on with its defaults, never aborting, hanging or writing through a
// link. And what a host reads of the machine through ZorletSim_Inspect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "sim/hub/HubFault.h"
#include "sim/zorlet/ZorletSimInspect.h"
#include "tests/flow/SimPackage.h"

namespace {

namespace fs = std::filesystem;

int DeviceVersion(SimPackage& pkg) {
    VqFwInfo info = PluginHost::NewInfo();
    if (!pkg.Host().GetVersionFromDevice(info)) return -1;
    return info.nVersion[0] * 100 + info.nVersion[1];
}

TEST(SimSceneFilesTest, UnusableFilesAreRefusedWithALine) {
    struct Case {
        const char* what;
        std::string hubsim;
        void (*prepare)(const TestFolder&);  // what lies in the folder besides
        std::string line;                    // in "info.txt"
    };
    const std::vector<Case> cases = {
        {"a folder as the flash image", "FlashImage=.\r\nVersion=0105\r\n", nullptr,
         "In ZorletSim, hubsim.ini: FlashImage=. is a folder, default kept"},
        {"a flash image larger than any flash", "FlashImage=big.bin\r\nVersion=0105\r\n",
         [](const TestFolder& f) { f.Write("big.bin", std::string(17 << 20, 'x')); },
         "In ZorletSim, hubsim.ini: FlashImage=big.bin is too large, default kept"},
        {"a folder as the state file", "State=state\r\nVersion=0105\r\n",
         [](const TestFolder& f) { fs::create_directory(fs::u8path(f.File("state"))); },
         "In ZorletSim, hubsim.ini: State file"},
        {"a state file of another hub", "State=hub.state\r\nVersion=0105\r\n",
         [](const TestFolder& f) { f.Write("hub.state", "EMHUBST1 not this one"); },
         "is not a state file of this hub, ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimPackage pkg("", c.hubsim);
        if (c.prepare) c.prepare(pkg.Folder());
        ASSERT_TRUE(pkg.Start());
        EXPECT_EQ(DeviceVersion(pkg), 105) << "the scene's other settings still hold";
        pkg.Stop();
        EXPECT_NE(pkg.Log().find(c.line), std::string::npos) << pkg.Log();
    }

    // "hubsim.ini" itself a folder: the defaults.
    SimPackage pkg("", "");
    fs::remove(fs::u8path(pkg.Folder().File("hubsim.ini")));
    fs::create_directory(fs::u8path(pkg.Folder().File("hubsim.ini")));
    ASSERT_TRUE(pkg.Start());
    EXPECT_EQ(DeviceVersion(pkg), 102);
    pkg.Stop();
    EXPECT_NE(pkg.Log().find("In ZorletSim, hubsim.ini is a folder, ignored: the defaults are used"), std::string::npos);
}

#ifndef _WIN32
TEST(SimSceneFilesTest, LinksDevicesAndFifosNeitherBlockNorAreWrittenThrough) {
    TestFolder outside;
    outside.Write("victim", "keep me");
    SimPackage pkg("", "FlashImage=/dev/zero\r\nVersion=0105\r\nState=hub.state\r\n");
    fs::create_symlink(fs::u8path(outside.File("victim")), fs::u8path(pkg.Folder().File("hub.state")));
    ASSERT_TRUE(pkg.Start());
    EXPECT_EQ(DeviceVersion(pkg), 105);
    pkg.Stop();
    EXPECT_EQ(outside.Read("victim"), "keep me");
    const std::string log = pkg.Log();
    EXPECT_NE(log.find("FlashImage=/dev/zero is a device, default kept"), std::string::npos) << log;
    EXPECT_NE(log.find("is a link, ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot be written: a link"), std::string::npos) << log;

    SimPackage fifo("", "State=hub.state\r\n");
    if (std::system(("mkfifo '" + fifo.Folder().File("hub.state") + "'").c_str()) != 0) GTEST_SKIP();
    ASSERT_TRUE(fifo.Start());
    fifo.Stop();
    EXPECT_NE(fifo.Log().find("is a FIFO, ignored"), std::string::npos);
    EXPECT_NE(fifo.Log().find("cannot be written: a FIFO"), std::string::npos);
}
#endif

// The state kept between two loads is a power cycle: the hub comes back in the mode its flash
// allows, not the one it was saved in.
TEST(SimSceneFilesTest, StateFileAndInspection) {
    SimPackage pkg("", "Version=0102\r\nState=hub.state\r\n");
    ASSERT_TRUE(pkg.Start());
    ZorletSimInspection before{};
    ASSERT_TRUE(pkg.Inspect(before));
    EXPECT_EQ(before.nRunningVersion, 0x0102u);
    EXPECT_EQ(before.nPowerSaving, 1u);
    VqFwInfo info = PluginHost::NewInfo();
    std::vector<int> percents;
    ASSERT_TRUE(pkg.Update(info, percents));
    ZorletSimInspection after{};
    ASSERT_TRUE(pkg.Inspect(after));
    EXPECT_EQ(after.nRunningVersion, 0x0110u);
    EXPECT_EQ(after.nInRomCode, 0u);
    EXPECT_EQ(after.nRunningFlashChanges, 0u);
    EXPECT_EQ(after.nOpenInterfaces, 0u);
    EXPECT_EQ(after.nProxyHandles, 0u);
    EXPECT_EQ(after.nPowerSaving, 1u);
    EXPECT_EQ(after.nEnumerations, 2u);
    size_t count = 0;
    const char* const* names = sim::HubRequestNames(count);
    for (size_t i = 0; i < count; ++i) {
        if (std::string(names[i]) == "WriteFlash") {
            EXPECT_EQ(after.anRequests[i], 16u);
        }
    }
    pkg.Stop();

    ASSERT_TRUE(pkg.Start());
    EXPECT_EQ(DeviceVersion(pkg), 110);
    pkg.Stop();
}

}  // namespace
