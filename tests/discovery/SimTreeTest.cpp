// The simulated device tree as the configuration manager and setup API report it.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/discovery/DiscoveryScene.h"

namespace disco {
namespace {

using plat::IDeviceTree;

class SimTreeTest : public DiscoveryScene {
protected:
    std::vector<DEVINST> Devs(const plat::Guid& cls) { return tree.GetClassDevs(cls).devices; }
    std::vector<std::u16string> Strings(DEVINST devInst, const plat::DevPropKey& key) {
        uint8_t buffer[2048] = {};
        uint32_t type = 0, size = sizeof buffer;
        std::vector<std::u16string> out;
        if (tree.CmGetProperty(devInst, key, type, buffer, size) != 0) return out;
        std::u16string all(size / 2, u'\0');
        std::memcpy(all.data(), buffer, size);
        for (size_t pos = 0; pos < all.size() && all[pos] != u'\0'; pos = all.find(u'\0', pos) + 1)
            out.push_back(all.c_str() + pos);
        return out;
    }
    // Sends a request without data to an emulated hub.
    static void Send(sim::EmulatedHub& hub, uint8_t request, uint16_t value) {
        uint8_t setup[8] = {0x40, request, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), 0, 0, 0, 0};
        uint32_t n = 0;
        ASSERT_EQ(hub.ControlTransfer(setup, nullptr, n, 5000), sim::HubResult::Ok);
    }
};

TEST_F(SimTreeTest, NodesCarryTheirIdsPathsAndPlaceInTheTree) {
    DEVINST hub = PlainHub(root, 3, 0x2E8A, 0x5411);
    DEVINST device = tree.Plug(hub, 2, Usb(0x1234, 0xABCD));
    DEVINST out = 0;

    EXPECT_EQ(tree.CmGetParent(hub, out), 0u);
    EXPECT_EQ(out, root);
    EXPECT_EQ(tree.CmGetChild(root, out), 0u);
    EXPECT_EQ(out, hub);
    EXPECT_EQ(tree.CmGetSibling(hub, out), IDeviceTree::kCrNoSuchDevnode);
    EXPECT_EQ(tree.CmGetChild(hub, out), 0u);
    EXPECT_EQ(out, device);

    EXPECT_EQ(Strings(hub, plat::kDevPKeyHardwareIds),
              (std::vector<std::u16string>{u"USB\\VID_2E8A&PID_5411&REV_0100", u"USB\\VID_2E8A&PID_5411"}));
    EXPECT_EQ(Strings(hub, plat::kDevPKeyCompatibleIds).back(), u"USB\\USB20_HUB");
    EXPECT_EQ(Strings(device, plat::kDevPKeyLocationPaths),
              std::vector<std::u16string>{u"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(2)"});
    EXPECT_EQ(Strings(hub, plat::kDevPKeyLocationPaths).size(), 2u);  // and the ACPI path of a root port
    std::u16string text;
    ASSERT_EQ(tree.GetLocationInformation(device, text), 0u);
    EXPECT_EQ(text, u"Port_#0002.Hub_#0002");  // the root hub is hub 1

    std::u16string id;
    ASSERT_EQ(tree.CmGetDeviceId(device, id), 0u);
    EXPECT_EQ(id.rfind(u"USB\\VID_1234&PID_ABCD\\", 0), 0u);
    std::u16string tooLong;
    EXPECT_EQ(tree.CmGetDeviceId(device, tooLong, static_cast<uint32_t>(id.size())), IDeviceTree::kCrBufferSmall);

    // Interfaces by class, present only; a hub interface path leads back to its node.
    EXPECT_EQ(Devs(plat::kGuidDevInterfaceUsbHostController), std::vector<DEVINST>{hc});
    std::vector<DEVINST> hubs = Devs(plat::kGuidDevInterfaceUsbHub);
    std::sort(hubs.begin(), hubs.end());
    EXPECT_EQ(hubs, (std::vector<DEVINST>{root, hub}));
    std::u16string path;
    uint32_t detail = 0;
    ASSERT_EQ(tree.GetInterfacePath(hub, plat::kGuidDevInterfaceUsbHub, 0, path, detail), 0u);
    EXPECT_EQ(detail, 4 + 2 * (path.size() + 1));
    EXPECT_EQ(tree.FindByInterfacePath(path), hub);
    EXPECT_EQ(tree.EnumInterface(device, plat::kGuidDevInterfaceUsbHub, 0), IDeviceTree::kErrorNoMoreItems);
    EXPECT_EQ(tree.GetDevsById(id).devices, std::vector<DEVINST>{device});
    EXPECT_FALSE(tree.GetDevsById(u"").valid) << "an empty ID names no device";

    tree.Unplug(root, 3);  // the hub and what is below it leave
    EXPECT_EQ(Devs(plat::kGuidDevInterfaceUsbDevice), std::vector<DEVINST>{});
    EXPECT_EQ(tree.CmGetDeviceId(device, id), IDeviceTree::kCrNoSuchDevnode);
    EXPECT_EQ(tree.FindByInterfacePath(path), 0u);
    uint32_t type = 0, size = 16;
    EXPECT_EQ(tree.CmGetProperty(device, plat::kDevPKeyHardwareIds, type, nullptr, size), IDeviceTree::kCrNoSuchDevnode);
    EXPECT_EQ(size, 0u);
}

TEST_F(SimTreeTest, AnEmulatedHubKeepsOneDeviceInstancePerModeAcrossResets) {
    sim::HubConfig config = Config();
    config.romPid = 0x5410;
    config.companion = true;
    sim::TreeHubLink& link = AddHub(root, 3, config, root, 19);
    DEVINST flash = link.DevInst();
    ASSERT_NE(flash, 0u);
    ASSERT_NE(link.CompanionDevInst(), 0u);

    Send(link.Hub(), 0x00, 0);  // firmware reset into ROM code
    clock.Sleep(2000);
    DEVINST rom = link.DevInst();
    ASSERT_NE(rom, 0u);
    EXPECT_NE(rom, flash);
    EXPECT_EQ(Strings(rom, plat::kDevPKeyHardwareIds).back(), u"USB\\VID_2E8A&PID_5410");
    EXPECT_EQ(link.CompanionDevInst(), 0u);  // the ROM code is USB 2 only
    EXPECT_FALSE(tree.IsPresent(flash));

    Send(link.Hub(), 0xE9, 0x0101);  // back into the flash firmware
    clock.Sleep(2000);
    EXPECT_EQ(link.DevInst(), flash);
    EXPECT_NE(link.CompanionDevInst(), 0u);
    EXPECT_TRUE(link.Holds(rom) && link.Holds(flash));
}

TEST_F(SimTreeTest, ADisabledHubHasAProblemAndNoInterfaces) {
    DEVINST hub = PlainHub(root, 3);
    DEVINST device = tree.Plug(hub, 1, Usb(0x1234, 0xABCD));
    std::vector<std::pair<DEVINST, bool>> changes;
    tree.SetStateChangeHook([&](DEVINST d, bool enabled) { changes.push_back({d, enabled}); });

    bool atParams = true;
    ASSERT_EQ(tree.ChangeState(hub, false, atParams), 0u);
    EXPECT_FALSE(atParams);
    uint32_t status = 0, problem = 0;
    ASSERT_EQ(tree.CmGetNodeStatus(hub, status, problem), 0u);
    EXPECT_NE(status & IDeviceTree::kDnHasProblem, 0u);
    EXPECT_EQ(problem, 22u);
    EXPECT_EQ(tree.EnumInterface(hub, plat::kGuidDevInterfaceUsbHub, 0), IDeviceTree::kErrorNoMoreItems);
    EXPECT_FALSE(tree.IsPresent(device));

    ASSERT_EQ(tree.ChangeState(hub, true, atParams), 0u);
    ASSERT_EQ(tree.CmGetNodeStatus(hub, status, problem), 0u);
    EXPECT_EQ(status & IDeviceTree::kDnHasProblem, 0u);
    EXPECT_TRUE(tree.IsPresent(device));
    EXPECT_EQ(changes, (std::vector<std::pair<DEVINST, bool>>{{hub, false}, {hub, true}}));
    EXPECT_EQ(tree.ChangeState(0xDEAD, false, atParams), IDeviceTree::kErrorNoMoreItems);
    EXPECT_TRUE(atParams);

    tree.SetProblem(device, 10);
    ASSERT_EQ(tree.CmGetNodeStatus(device, status, problem), 0u);
    EXPECT_NE(status & IDeviceTree::kDnHasProblem, 0u);
}

}  // namespace
}  // namespace disco
