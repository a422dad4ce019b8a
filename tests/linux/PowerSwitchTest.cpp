// The hub's power switch on Linux (sysfs power/control behind the WMI seam) driven by the
// access layer's own switch-off and switch-on, on a folder laid out like sysfs; the driver
// load on the Linux seams; the texts that say how to get access.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "platform/DeviceIo.h"
#include "platform/linux/AccessHint.h"
#include "platform/linux/LinuxDeviceTree.h"
#include "platform/linux/LinuxSystemSeams.h"
#include "platform/linux/LinuxWmi.h"
#include "platform/linux/PowerQuery.h"
#include "plugin/access/PropertyEx.h"
#include "plugin/access/ProxyDriver.h"
#include "sim/clock/VirtualClock.h"
#include "tests/linux/FixedBus.h"
#include "tests/support/CaptureResponder.h"
#include "tests/support/TestFolder.h"

namespace linuxtest {
namespace {

namespace fs = std::filesystem;
using plat::DEVINST;

// Points the global clock, device-tree, WMI and process-info seams at Linux implementations over a
// temporary folder laid out like sysfs, and captures log output. The tree and WMI seams share one
// bus and one SysfsPower, so the hub the tree lists is the one the WMI seam switches.
class PowerSwitchTest : public ::testing::Test {
protected:
    PowerSwitchTest() {
        plat::SetClock(&clock);  // the switch's retries wait on virtual time
        plat::SetDeviceTree(&tree);
        plat::SetWmi(&wmi);
        plat::SetProcessInfo(&process);
        CMsg::GetInstance()->AddResponder(&log);
    }
    // Detaches in reverse order so that no global seam still points at a member once the fixture
    // is destroyed.
    ~PowerSwitchTest() override {
        CMsg::GetInstance()->RemoveResponder(&log);
        plat::SetProcessInfo(nullptr);
        plat::SetWmi(nullptr);
        plat::SetDeviceTree(nullptr);
        plat::SetClock(nullptr);
    }

    // Gives the device `name` a power folder with `control` (and `status` when not empty).
    void PowerFiles(const std::string& name, const std::string& control, const std::string& status = "") {
        // The kernel name, such as "1-3" or "1-3.2", picks the device folder under the fake sysfs
        // root that SysfsPower was given.
        fs::path dir = fs::path(sysfs.Path()) / "bus/usb/devices" / name / "power";
        fs::create_directories(dir);
        std::ofstream(dir / "control") << control << "\n";
        // runtime_status is written only when a status is given, so a test can model a device that
        // has a control file but no status.
        if (!status.empty()) std::ofstream(dir / "runtime_status") << status << "\n";
    }
    // Reads the first whitespace-separated token of the control file, or returns an empty string
    // if the file is missing.
    std::string Control(const std::string& name) {
        std::ifstream in(fs::path(sysfs.Path()) / "bus/usb/devices" / name / "power/control");
        std::string value;
        in >> value;
        return value;
    }
    // Finds the device node whose port path is exactly `ports`; 0 when none matches, which the
    // switch treats as a missing instance.
    DEVINST Instance(std::vector<uint8_t> ports) {
        for (const UsbNode& node : bus.Table().Nodes())
            if (node.kind == UsbNode::Kind::Device && node.ports == ports) return node.devInst;
        return 0;
    }

    sim::VirtualClock clock;
    TestFolder sysfs;
    FixedBus bus;
    // Declared after sysfs and bus on purpose, because members are built in declaration order and
    // these take references to both.
    plat::linuxusb::SysfsPower power{sysfs.Path()};
    plat::linuxusb::LinuxDeviceTree tree{bus, power};
    plat::linuxusb::LinuxWmi wmi{bus, power};
    plat::linuxusb::LinuxProcessInfo process;
    CaptureResponder log;
    // An empty driver image is enough here because these tests never load the driver.
    CProxyDriver driver{DriverImage{}};
    CPropertyEx property{driver};
};

TEST_F(PowerSwitchTest, SwitchedOnBeforeTheOpenAndBackToWhatItWas) {
    // A monitor's hub with a second hub of the same IDs below it; both may suspend.
    bus.Set({RootHub(1), Hub(1, {3}, 5), Hub(1, {3, 2}, 6)});
    PowerFiles("1-3", "auto");
    PowerFiles("1-3.2", "auto");

    int old = 0;
    // The call returns 1 on success and writes the earlier setting through `old`: -1 means control
    // was "auto" before, 0 means there is nothing to restore.
    ASSERT_EQ(property.Vq_TurnOffHubSS(Instance({3}), &old), 1);
    EXPECT_EQ(old, -1) << "it could suspend before";
    EXPECT_EQ(Control("1-3"), "on");
    EXPECT_EQ(Control("1-3.2"), "auto") << "the hub below is another device";
    // The log shows the instance ID with "_0" appended, the WMI form of the name that the LIKE
    // pattern is matched against.
    EXPECT_TRUE(log.Has("CPropertyEx::Wmi_TurnoffSS", "Device InstanceName : USB\\VID_0A1B&PID_1234\\1-3&0_0. \n"));

    // Turning the hub back on restores "auto" because that was the setting before the switch.
    ASSERT_EQ(property.Vq_TurnOnHubSS(Instance({3})), 1);
    EXPECT_EQ(Control("1-3"), "auto");

    // A hub that was kept on already stays on and records that nothing is to be restored.
    PowerFiles("1-3.2", "on");
    // Set to -1 first so the expectation below proves that the call wrote 0.
    old = -1;
    ASSERT_EQ(property.Vq_TurnOffHubSS(Instance({3, 2}), &old), 1);
    EXPECT_EQ(old, 0);
    EXPECT_EQ(Control("1-3.2"), "on");
}

TEST_F(PowerSwitchTest, AHubWithoutRuntimePowerManagementNeverSuspendsAndAGoneOneCannotBeSwitched) {
    bus.Set({RootHub(1), Hub(1, {3}, 5), Hub(1, {4}, 6)});
    fs::create_directories(fs::path(sysfs.Path()) / "bus/usb/devices/1-3/power");  // no control file

    // Set to -1 first, as above, so the 0 that follows must come from the call.
    int old = -1;
    EXPECT_EQ(property.Vq_TurnOffHubSS(Instance({3}), &old), 1);
    EXPECT_EQ(old, 0) << "it could never suspend: nothing to restore";
    EXPECT_FALSE(fs::exists(fs::path(sysfs.Path()) / "bus/usb/devices/1-3/power/control")) << "no file is made";

    // 1-4 is listed but has left sysfs already: no instance, so the switch fails.
    const uint64_t start = clock.NowMs();
    // Unlike 1-3, which has a power folder but no control file, 1-4 has no folder at all; this is
    // a failure (0), not a no-op, and it comes only after the retries.
    EXPECT_EQ(property.Vq_TurnOffHubSS(Instance({4}), &old), 0);
    // The clock is virtual, so the difference is exactly the time the switch spent waiting between
    // tries.
    EXPECT_EQ(clock.NowMs() - start, 3000u) << "three tries, a second apart";
}

TEST_F(PowerSwitchTest, PowerDataFollowsTheRuntimeStatus) {
    bus.Set({RootHub(1), Hub(1, {3}, 5), Hub(1, {4}, 6), Hub(1, {5}, 7)});
    PowerFiles("1-3", "auto", "suspended");
    PowerFiles("1-4", "on", "active");
    struct Row {
        std::vector<uint8_t> ports;
        uint32_t state;
    } rows[] = {{{3}, 4}, {{4}, 1}, {{5}, 1}};
    for (const Row& row : rows) {
        plat::PowerData data;
        // size goes in as the buffer size; type starts at 0 so the check below shows that the call
        // set it.
        uint32_t type = 0, size = sizeof data;
        ASSERT_EQ(tree.CmGetProperty(Instance(row.ports), plat::kDevPKeyPowerData, type,
                                     reinterpret_cast<uint8_t*>(&data), size),
                  0u);
        EXPECT_EQ(type, plat::IDeviceTree::kPropTypeBinary);
        EXPECT_EQ(data.mostRecentPowerState, row.state);
    }
}

TEST(PowerQuery, ReadsTheQueryTheAccessLayerBuildsAndMatchesLikeWmi) {
    std::u16string pattern;
    ASSERT_TRUE(plat::linuxusb::ParsePowerQuery(BuildPowerQuery(u"USB\\VID_0A1B&PID_1234\\1-3&0"), pattern));
    // The built pattern brackets every underscore of the ID and ends in wildcards, so 1-3&0
    // matches 1-3&0_0 but, in the third row, not 1-3.2&0_0.
    EXPECT_EQ(pattern, u"USB\\VID[_]0A1B&PID[_]1234\\1-3&0%%");
    struct Row {
        std::u16string pattern, text;
        bool match;
    } rows[] = {
        {u"USB\\VID[_]0A1B&PID[_]1234\\1-3&0%%", u"USB\\VID_0A1B&PID_1234\\1-3&0_0", true},
        {u"USB\\VID[_]0A1B&PID[_]1234\\1-3&0%%", u"usb\\vid_0a1b&pid_1234\\1-3&0_0", true},
        {u"USB\\VID[_]0A1B&PID[_]1234\\1-3&0%%", u"USB\\VID_0A1B&PID_1234\\1-3.2&0_0", false},
        {u"USB\\VID[_]0A1B%", u"USB\\VIDX0A1B&PID_1234", false},  // [_] is a literal underscore
        {u"USB\\VID_0A1B%", u"USB\\VIDX0A1B&PID_1234", true},      // _ is any one character
        {u"%1-3&0_0", u"USB\\VID_0A1B&PID_1234\\1-3&0_0", true},
        {u"A%B%C", u"AxxBxxCxx", false},
        {u"", u"", true},
        {u"[", u"[", false},  // an unclosed set matches nothing
    };
    for (const Row& row : rows) EXPECT_EQ(plat::linuxusb::LikeMatch(row.pattern, row.text), row.match);
    const std::u16string head = u"SELECT * FROM MSPower_DeviceEnable WHERE InstanceName LIKE ";
    // Each of these is refused: the wrong class, text after the closing quote, a closing quote
    // escaped by a backslash, and no closing quote at all.
    const std::u16string bad[] = {u"SELECT * FROM Win32_Process", head + u"\"a\"b\"", head + u"\"a\\\"", head + u"\"a"};
    for (const std::u16string& query : bad) EXPECT_FALSE(plat::linuxusb::ParsePowerQuery(query, pattern));
}

TEST(AccessHint, SaysWhichNodeAndHowToGetAccess) {
    const std::string node = plat::linuxusb::NodeAccessHint("/dev/bus/usb/001/005", 0x0A1B, 0x1234);
    // rfind at position 0 checks that the text begins with this sentence; the vendor and product
    // IDs are printed as lowercase four-digit hex.
    EXPECT_EQ(node.rfind("No permission to open the hub's device node /dev/bus/usb/001/005 (USB ID 0a1b:1234). ", 0), 0u);
    const std::string power = plat::linuxusb::PowerAccessHint("/sys/bus/usb/devices/1-3/power/control", 0x0A1B, 0x1234);
    for (const std::string& text : {node, power}) {
        EXPECT_NE(text.find("as root"), std::string::npos) << text;
        EXPECT_NE(text.find("70-updeck-hub.rules"), std::string::npos) << text;
        EXPECT_NE(text.find("/etc/udev/rules.d/"), std::string::npos) << text;
        EXPECT_EQ(text.back(), '\n');
    }
}

// A device I/O seam that only records which names were opened and closed.
class RecordingIo final : public plat::IDeviceIo {
public:
    uint32_t Open(const std::u16string& path, uint32_t, plat::Handle& out) override {
        opened.push_back(path);
        out = 0x40;
        return 0;
    }
    uint32_t Control(plat::Handle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t& returned) override {
        returned = 0;
        return plat::err::kInvalidHandle;
    }
    uint32_t Write(plat::Handle, const void*, uint32_t, uint32_t& written) override {
        written = 0;
        return plat::err::kInvalidHandle;
    }
    void Close(plat::Handle h) override { closed.push_back(h); }
    std::vector<std::u16string> opened;
    std::vector<plat::Handle> closed;
};

TEST(LinuxDriverLoad, OpensTheChannelWithNothingToStageOrInstall) {
    plat::linuxusb::LinuxFileSystem files;
    plat::linuxusb::LinuxServiceManager services;
    plat::linuxusb::LinuxRegistry registry;
    plat::linuxusb::LinuxNamedObjects objects;
    plat::linuxusb::LinuxProcessInfo process;
    RecordingIo io;
    // These are installed by hand because this test has no fixture; it uses only EXPECT, so the
    // reset at the end always runs.
    plat::SetFileSystem(&files);
    plat::SetServiceManager(&services);
    plat::SetRegistry(&registry);
    plat::SetNamedObjects(&objects);
    plat::SetProcessInfo(&process);
    plat::SetDeviceIo(&io);

    CProxyDriver driver(DriverImage{});  // a Linux module carries no driver image
    EXPECT_EQ(driver.ProxyDriverLoad(), 1u);
    // The only name opened is the control device, so nothing is staged or installed.
    EXPECT_EQ(io.opened, std::vector<std::u16string>{u"\\\\.\\VxsUpx"});
    EXPECT_EQ(driver.ProxyDriverUnload(), 1u);
    // Unload closes the very handle that Open handed out.
    EXPECT_EQ(io.closed, std::vector<plat::Handle>{0x40});

    plat::SetDeviceIo(nullptr);
    plat::SetProcessInfo(nullptr);
    plat::SetNamedObjects(nullptr);
    plat::SetRegistry(nullptr);
    plat::SetServiceManager(nullptr);
    plat::SetFileSystem(nullptr);
}

}  // namespace
}  // namespace linuxtest
