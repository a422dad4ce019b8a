// The USB bus as the device-tree seam presents it: names from bus and port path, device
// instances, tree walks, and what discovery's own filters and matchers make of them.
#include <gtest/gtest.h>

#include "platform/DeviceTree.h"
#include "platform/linux/LinuxDeviceTree.h"
#include "plugin/discovery/RootHubFilter.h"
#include "plugin/discovery/U3HubFilter.h"
#include "plugin/engine/USBDev.h"
#include "tests/linux/FixedBus.h"

namespace linuxtest {
namespace {

using plat::DEVINST;
using plat::linuxusb::LinuxDeviceTree;
using plat::linuxusb::SysfsPower;

// Names are derived from the node alone: the kernel name is bus-port.port..., the instance ID is
// the IDs plus the kernel name and "&0", and the location info takes the last port and the hub
// number passed in (7 here), both zero-padded to four digits.
TEST(UsbNames, FollowBusAndPortPath) {
    struct Row {
        UsbNode node;
        std::u16string instanceId, locationPath, locationInfo;
        std::string kernelName, devicePath;
    } rows[] = {
        {Hub(1, {3}, 5), u"USB\\VID_0A1B&PID_1234\\1-3&0", u"USBBUS(1)#USBROOT(0)#USB(3)", u"Port_#0003.Hub_#0007",
         "1-3", "/dev/bus/usb/001/005"},
        {Hub(2, {3, 12}, 19, 0xABCD, 0x00EF), u"USB\\VID_ABCD&PID_00EF\\2-3.12&0",
         u"USBBUS(2)#USBROOT(0)#USB(3)#USB(12)", u"Port_#0012.Hub_#0007", "2-3.12", "/dev/bus/usb/002/019"},
        {Hub(1, {1, 7, 4}, 127), u"USB\\VID_0A1B&PID_1234\\1-1.7.4&0", u"USBBUS(1)#USBROOT(0)#USB(1)#USB(7)#USB(4)",
         u"Port_#0004.Hub_#0007", "1-1.7.4", "/dev/bus/usb/001/127"},
        {RootHub(3, true), u"USB\\ROOT_HUB30\\3&0", u"USBBUS(3)#USBROOT(0)", u"", "usb3", "/dev/bus/usb/003/001"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kernelName);
        EXPECT_EQ(InstanceId(row.node), row.instanceId);
        EXPECT_EQ(LocationPath(row.node), row.locationPath);
        EXPECT_EQ(LocationInformation(row.node, 7), row.locationInfo);
        EXPECT_EQ(KernelName(row.node), row.kernelName);
        EXPECT_EQ(DevicePath(row.node), row.devicePath);
    }
    // No instance ID begins another: a hub on port 1 and one on port 10, or a hub and the hub
    // below it with the same IDs, stay apart wherever IDs are compared by their beginning.
    EXPECT_NE(InstanceId(Hub(1, {10}, 6)).rfind(InstanceId(Hub(1, {1}, 5)), 0), 0u);
    EXPECT_NE(InstanceId(Hub(1, {3, 2}, 6)).rfind(InstanceId(Hub(1, {3}, 5)), 0), 0u);
}

TEST(UsbNames, IdsInTheFormsDiscoveryReads) {
    UsbNode hub = Hub(1, {3}, 5);
    hub.bcdDevice = 0x0A10;
    // The hardware IDs list the most specific form first, with the revision taken from bcdDevice
    // as four hex digits.
    EXPECT_EQ(HardwareIds(hub), (std::vector<std::u16string>{u"USB\\VID_0A1B&PID_1234&REV_0A10", u"USB\\VID_0A1B&PID_1234"}));
    EXPECT_EQ(CompatibleIds(hub), (std::vector<std::u16string>{u"USB\\Class_09&SubClass_00&Prot_02",
                                                              u"USB\\Class_09&SubClass_00", u"USB\\Class_09"}));
    // A super-speed hub puts USB30_HUB before the class-based IDs.
    EXPECT_EQ(CompatibleIds(Hub(1, {3}, 6, 0x0A1B, 0x1234, true)).front(), u"USB\\USB30_HUB");
}

class UsbTreeTest : public ::testing::Test {
protected:
    UsbTreeTest() { plat::SetDeviceTree(&tree); }
    ~UsbTreeTest() override { plat::SetDeviceTree(nullptr); }

    // Host controllers are skipped so that an empty port path finds the bus's root hub and not its
    // controller.
    DEVINST Instance(uint8_t bus, std::vector<uint8_t> ports) {
        for (const UsbNode& node : this->bus.Table().Nodes())
            if (node.kind != UsbNode::Kind::HostController && node.bus == bus && node.ports == ports) return node.devInst;
        return 0;
    }

    FixedBus bus;
    // No power folder exists at this path, so no power files can be read in these tests.
    SysfsPower power{"/nonexistent"};
    LinuxDeviceTree tree{bus, power};
};

TEST_F(UsbTreeTest, LevelAndPortOfTheSettingsCountThePortPath) {
    struct Row {
        const char* what;
        int level, port;
        std::vector<uint8_t> ports;
        bool accepted;
    } rows[] = {
        {"level 0 accepts every place", 0, 5, {3, 2}, true},
        {"level 1 takes a hub on a root port, whatever the port", 1, 3, {5}, true},
        {"level 1 refuses a hub one tier down", 1, 3, {3, 3}, false},
        {"level 2 port 2 is the second tier's port 2", 2, 2, {3, 2}, true},
        {"level 2 refuses a hub on a root port", 2, 2, {2}, false},
        {"level 2 refuses another port", 2, 2, {3, 3}, false},
        {"level 3", 3, 4, {1, 7, 4}, true},
    };
    // The level counts the ports in the path and the port is the last one; level 0 accepts any
    // place.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<UsbNode> nodes{RootHub(1)};
        // For {1, 7, 4} this adds hubs {1} at address 11 and {1, 7} at 12, with other IDs, so only
        // the hub at {1, 7, 4} (address 30) matches the IDs added below.
        for (size_t depth = 1; depth < row.ports.size(); ++depth)
            nodes.push_back(Hub(1, std::vector<uint8_t>(row.ports.begin(), row.ports.begin() + depth),
                                static_cast<uint8_t>(10 + depth), 0x05E3, 0x0610));
        nodes.push_back(Hub(1, row.ports, 30));
        bus.Set(nodes);
        CUSBDev dev;
        dev.AddVidPid(0x1234, 0x0A1B);
        dev.SetTopo(row.level, row.port);
        EXPECT_EQ(dev.IsMatch(Instance(1, row.ports)), row.accepted);
    }
}

TEST_F(UsbTreeTest, DeviceInstancesLastAsLongAsTheEnumeration) {
    bus.Set({RootHub(1), Hub(1, {3}, 5), Hub(1, {3, 2}, 6)});
    const DEVINST hub = Instance(1, {3}), below = Instance(1, {3, 2});
    ASSERT_NE(hub, 0u);
    // Listing the same hubs again keeps their instances.
    bus.Set({RootHub(1), Hub(1, {3}, 5), Hub(1, {3, 2}, 6)});
    EXPECT_EQ(Instance(1, {3}), hub) << "an attached hub keeps its device instance";

    bus.Set({RootHub(1), Hub(1, {3}, 5)});  // the lower hub resets and leaves the bus
    EXPECT_EQ(Instance(1, {3, 2}), 0u);
    std::u16string id;
    // A stale instance is refused, not mapped to whatever now sits at that place.
    EXPECT_EQ(tree.CmGetDeviceId(below, id, 200), plat::IDeviceTree::kCrNoSuchDevnode);
    bus.Set({RootHub(1), Hub(1, {3}, 5), Hub(1, {3, 2}, 6)});  // back, even at the same address
    const DEVINST back = Instance(1, {3, 2});
    EXPECT_NE(back, below) << "a returning hub is a new device instance";
    EXPECT_NE(back, hub);
    EXPECT_EQ(tree.CmGetDeviceId(back, id, 200), 0u);
    EXPECT_EQ(id, u"USB\\VID_0A1B&PID_1234\\1-3.2&0");
    // A buffer size of exactly the ID's length is refused as too small.
    EXPECT_EQ(tree.CmGetDeviceId(back, id, static_cast<uint32_t>(id.size())), plat::IDeviceTree::kCrBufferSmall);

    // A removal that udev reported counts even when the hub is back, at the same address, by
    // the time the bus is listed again.
    bus.table.Forget(Hub(1, {3, 2}, 6));
    bus.Set({RootHub(1), Hub(1, {3}, 5), Hub(1, {3, 2}, 6)});
    EXPECT_NE(Instance(1, {3, 2}), back);
    EXPECT_EQ(Instance(1, {3}), hub);
}

TEST_F(UsbTreeTest, WalksGoFromDeviceToRootHubToHostController) {
    bus.Set({RootHub(1), Hub(1, {3}, 5), Hub(1, {4}, 7), Hub(1, {3, 2}, 6)});
    DEVINST root = 0, controller = 0, child = 0, sibling = 0, none = 0;
    ASSERT_EQ(tree.CmGetParent(Instance(1, {3}), root), 0u);
    EXPECT_EQ(root, Instance(1, {}));
    ASSERT_EQ(tree.CmGetParent(root, controller), 0u);
    // The host controller is the top of the walk and has no parent.
    EXPECT_EQ(tree.CmGetParent(controller, none), plat::IDeviceTree::kCrNoSuchDevnode);
    EXPECT_EQ(tree.CmGetParent(Instance(1, {3, 2}), child), 0u);
    EXPECT_EQ(child, Instance(1, {3}));
    ASSERT_EQ(tree.CmGetChild(root, child), 0u);
    EXPECT_EQ(child, Instance(1, {3}));
    ASSERT_EQ(tree.CmGetSibling(child, sibling), 0u);
    EXPECT_EQ(sibling, Instance(1, {4}));
    // {4} is the last child of the root hub, so it has no next sibling.
    EXPECT_EQ(tree.CmGetSibling(sibling, none), plat::IDeviceTree::kCrNoSuchDevnode);

    std::u16string text;
    ASSERT_EQ(tree.GetLocationInformation(Instance(1, {3, 2}), text), 0u);
    // The hub number is the parent's address: {3, 2} sits on port 2 of the hub at address 5.
    EXPECT_EQ(text, u"Port_#0002.Hub_#0005");
    // A root hub has no port, so it has no location information.
    EXPECT_EQ(tree.GetLocationInformation(root, text), plat::IDeviceTree::kErrorInvalidData);
}

TEST_F(UsbTreeTest, EnumerationsRefreshTheBusAndFiltersLeaveOutRootAndSuperSpeedHubs) {
    UsbNode mouse = Hub(1, {1}, 4, 0x046D, 0xC077);
    mouse.deviceClass = 0;
    bus.Set({RootHub(1), RootHub(2, true), mouse, Hub(1, {3}, 5), Hub(2, {3}, 2, 0x0A1B, 0x1234, true)});

    plat::DeviceSet hubs = tree.GetClassDevs(plat::kGuidDevInterfaceUsbHub);
    // Each class enumeration lists the bus once through Refresh.
    EXPECT_EQ(bus.refreshes, 1);
    ASSERT_TRUE(hubs.valid);
    EXPECT_EQ(hubs.devices.size(), 4u) << "two root hubs and two hubs; the mouse is no hub";
    // One host controller for each of the two root hubs.
    EXPECT_EQ(tree.GetClassDevs(plat::kGuidDevInterfaceUsbHostController).devices.size(), 2u);
    EXPECT_EQ(bus.refreshes, 2);

    CRootHubFilter rootFilter;
    CU3HubFilter u3Filter;
    EXPECT_TRUE(rootFilter.Filter(Instance(1, {})));
    EXPECT_TRUE(rootFilter.Filter(Instance(2, {})));
    EXPECT_FALSE(rootFilter.Filter(Instance(1, {3})));
    EXPECT_TRUE(u3Filter.Filter(Instance(2, {3})));
    EXPECT_FALSE(u3Filter.Filter(Instance(1, {3})));

    // The access layer finds the hub by its instance ID and opens its usbfs node.
    std::u16string id, path;
    ASSERT_EQ(tree.CmGetDeviceId(Instance(1, {3}), id, 200), 0u);
    // The lookup ignores case.
    plat::DeviceSet byId = tree.GetDevsById(u"usb\\vid_0a1b&pid_1234\\1-3&0");
    ASSERT_EQ(byId.devices.size(), 1u);
    EXPECT_EQ(byId.devices[0], Instance(1, {3}));
    EXPECT_FALSE(tree.GetDevsById(u"").valid);
    uint32_t detailSize = 0;
    ASSERT_EQ(tree.GetInterfacePath(Instance(1, {3}), plat::kGuidDevInterfaceUsbHub, 0, path, detailSize), 0u);
    EXPECT_EQ(path, u"/dev/bus/usb/001/005");
    // The path "/dev/bus/usb/001/005" is 20 characters; with its terminator that makes 21 two-byte
    // units, plus 4 bytes: 46.
    EXPECT_EQ(detailSize, 4u + 2u * 21u);
    // The mouse has device class 0, so it has no hub interface.
    EXPECT_EQ(tree.EnumInterface(Instance(1, {1}), plat::kGuidDevInterfaceUsbHub, 0), plat::IDeviceTree::kErrorNoMoreItems);
}

}  // namespace
}  // namespace linuxtest
