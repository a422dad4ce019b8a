// The hub finder on the simulated tree with emulated hubs: polls, the handshake, waits and
// their countdowns, removals, and the listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/discovery/HubFind.h"
#include "tests/discovery/DiscoveryScene.h"

namespace disco {
namespace {

using Strings = std::vector<std::string>;

class FinderTest : public DiscoveryScene {
protected:
    int HandshakesSeen(sim::EmulatedHub& hub) {
        std::vector<sim::HubRequestRecord> requests = hub.Requests();
        return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                              [](const sim::HubRequestRecord& r) { return r.name == "SetVdCmd"; }));
    }
    std::string Open(DEVINST devInst) { return "open " + std::to_string(devInst); }

    ProbeDev dev{kVid, kPid};
};

TEST_F(FinderTest, FindsTheHubAndFollowsItOffTheBusAndBack) {
    sim::TreeHubLink& link = AddHub(root, 3);
    DEVINST hub = link.DevInst();
    CHubFind finder;
    finder.AddDev(&dev);

    ASSERT_TRUE(finder.WaitDevConnect(&dev, 10));
    EXPECT_EQ(dev.events, Strings({"arrive " + std::to_string(hub) + " ss -1"}));
    EXPECT_EQ(access.calls, Strings({Open(hub)}));
    EXPECT_EQ(log.countdowns, std::vector<int>({9}));
    EXPECT_EQ(log.texts, Strings({"\n"}));
    EXPECT_TRUE(Logged("IDevFinder::WaitDevConnect", "wait dev connect return true.\n"));

    // The hub restarts: the next poll closes it and calls Remove.
    link.Hub().Unplug();
    ASSERT_TRUE(finder.WaitDevUnconnect(&dev, 10));
    EXPECT_EQ(dev.events.back(), "remove");
    EXPECT_EQ(access.calls.back(), "close");
    EXPECT_TRUE(Logged("IDevFinder::WaitDevUnconnect", "wait dev unconnect return true.\n"));

    // It comes back after its boot and enumeration time, with the same device instance.
    link.Hub().Plug();
    ASSERT_TRUE(finder.WaitDevConnect(&dev, 10));
    EXPECT_EQ(dev.events.back(), "arrive " + std::to_string(hub) + " ss -1");

    // A dummy removal forgets the known hubs: the same hub arrives again without a plug event.
    ASSERT_TRUE(finder.DummyRemove(&dev));
    EXPECT_TRUE(Logged("CUSBDevFind::DummyRemove", "Into dummy remove function\n"));
    EXPECT_EQ(dev.events.back(), "remove");
    ASSERT_TRUE(finder.WaitDevConnect(&dev, 10));
    EXPECT_EQ(dev.events.back(), "arrive " + std::to_string(hub) + " ss -1");
}

TEST_F(FinderTest, AWaitCountsDownEightPollsASecond) {
    CHubFind finder;
    finder.AddDev(&dev);
    uint64_t start = clock.NowMs();
    EXPECT_FALSE(finder.WaitDevConnect(&dev, 10));
    std::vector<int> expected;
    for (int second = 9; second >= 0; --second) expected.insert(expected.end(), 8, second);
    EXPECT_EQ(log.countdowns, expected);
    EXPECT_EQ(clock.NowMs() - start, 80u * 128u);
    EXPECT_EQ(log.texts, Strings({"\n"}));
    EXPECT_TRUE(Logged("IDevFinder::WaitDevConnect", "wait dev connect return false.\n"));
    EXPECT_EQ(log.messages.back().level, 1);
}

TEST_F(FinderTest, AWaitOfNoSecondsReturnsAtOnce) {
    tree.FailEnumeration(7);  // a poll would log the failed enumeration
    CHubFind finder;
    finder.AddDev(&dev);
    log = CaptureResponder();
    for (int seconds : {0, -3}) {
        EXPECT_FALSE(finder.WaitDevConnect(&dev, seconds));
        EXPECT_FALSE(finder.WaitDevUnconnect(&dev, seconds));
    }
    EXPECT_TRUE(log.countdowns.empty());
    EXPECT_EQ(log.texts, Strings({"\n", "\n"}));  // WaitDevUnconnect writes no line end
    EXPECT_EQ(Count("IDevFinder::WaitDevConnect", "wait dev connect return false.\n"), 2);
    EXPECT_EQ(Count("IDevFinder::WaitDevUnconnect", "wait dev unconnect return false.\n"), 2);
    EXPECT_EQ(Count("CUSBDevFind::EnumAllDevs", "SetupDiGetClassDevs failed 7\n"), 0);
    EXPECT_EQ(clock.NowMs(), 0u);
}

TEST_F(FinderTest, OfTwoMatchingHubsTheLowerDeviceInstanceArrivesAlone) {
    // Port 1 lists first (instance-ID order) but has the higher device instance.
    sim::UsbIdentity id = Usb(kVid, kPid, true);
    tree.Plug(root, 1, id, 40);
    tree.Plug(root, 2, id, 30);
    AddHub(root, 1);
    AddHub(root, 2);
    ASSERT_EQ(links[0]->DevInst(), 40u);
    ASSERT_EQ(links[1]->DevInst(), 30u);

    CHubFind finder;
    finder.AddDev(&dev);
    ASSERT_TRUE(finder.WaitDevConnect(&dev, 10));
    for (int poll = 0; poll < 3; ++poll) finder.ArriveAllDevs();
    EXPECT_EQ(dev.events, Strings({"arrive 30 ss -1"}));
    EXPECT_EQ(access.calls, Strings({Open(30)}));
    EXPECT_EQ(finder.Known(), std::vector<DEVINST>({30, 40}));
}

TEST_F(FinderTest, AHubThatNeverAnswersIsNotTriedAgainUntilItReturnsOrIsForgotten) {
    sim::HubConfig config = Config();
    config.makerVendorId = 0x1111;  // the vendor-mode request with the maker's ID stalls
    sim::TreeHubLink& link = AddHub(root, 3, config);
    DEVINST hub = link.DevInst();
    CHubFind finder;
    finder.AddDev(&dev);

    EXPECT_FALSE(finder.WaitDevConnect(&dev, 1));
    EXPECT_EQ(HandshakesSeen(link.Hub()), 50);
    EXPECT_EQ(Count("CUSBDevFind::ArriveAllDevs", "Polling connect with hub fail.\n"), 1);
    EXPECT_EQ(access.calls, Strings({Open(hub)}));  // left open
    EXPECT_TRUE(dev.events.empty());

    finder.DummyRemove(&dev);
    finder.ArriveAllDevs();
    EXPECT_EQ(HandshakesSeen(link.Hub()), 100);

    link.Hub().Unplug();
    finder.ArriveAllDevs();
    link.Hub().Plug();
    clock.Sleep(2000);
    finder.ArriveAllDevs();
    EXPECT_EQ(HandshakesSeen(link.Hub()), 150);
    EXPECT_EQ(Count("CUSBDevFind::ArriveAllDevs", "Polling connect with hub fail.\n"), 3);
}

TEST_F(FinderTest, AFailedOpenPassesTheHubToTheNextDeviceObject) {
    DEVINST hub = AddHub(root, 3).DevInst();
    ProbeDev other(kVid, kPid);
    CHubFind finder;
    finder.AddDev(&dev);
    finder.AddDev(&other);
    access.failOpens = 1;
    finder.ArriveAllDevs();
    EXPECT_EQ(access.calls, Strings({Open(hub), Open(hub)}));
    EXPECT_TRUE(dev.events.empty());
    EXPECT_EQ(other.events, Strings({"arrive " + std::to_string(hub) + " ss -1"}));
}

TEST_F(FinderTest, AFailedEnumerationChangesNothing) {
    AddHub(root, 3);
    CHubFind finder;
    finder.AddDev(&dev);
    finder.ArriveAllDevs();
    ASSERT_TRUE(dev.IsOnline());
    std::vector<DEVINST> known = finder.Known();

    tree.FailEnumeration(5);
    finder.ArriveAllDevs();
    EXPECT_TRUE(Logged("CUSBDevFind::EnumAllDevs", "SetupDiGetClassDevs failed 5\n"));
    EXPECT_EQ(finder.Known(), known);
    EXPECT_TRUE(finder.Arrived().empty());
    EXPECT_TRUE(finder.Removed().empty());
    EXPECT_TRUE(dev.IsOnline());
}

TEST_F(FinderTest, ArriveAllDevsExHandsOverOneCandidatePerCall) {
    DEVINST first = AddHub(root, 1).DevInst();
    DEVINST second = AddHub(root, 2).DevInst();
    CHubFind finder;
    finder.AddDev(&dev);

    finder.ArriveAllDevsEx();
    EXPECT_TRUE(Logged("CUSBDevFind::ArriveAllDevsEx", "Suit device num is 2\n."));
    EXPECT_EQ(dev.events, Strings({"arrive " + std::to_string(std::min(first, second))}));
    finder.ArriveAllDevsEx();
    EXPECT_TRUE(Logged("CUSBDevFind::ArriveAllDevsEx", "Suit device num is 1\n."));
    EXPECT_EQ(dev.events.back(), "arrive " + std::to_string(std::max(first, second)));
    finder.ArriveAllDevsEx();
    EXPECT_TRUE(Logged("CUSBDevFind::ArriveAllDevsEx", "Can not find suit device.\n"));

    // A forced removal forgets the known hubs and resets the device, without Remove.
    ASSERT_TRUE(finder.ForceRemove(&dev));
    EXPECT_TRUE(Logged("CUSBDevFind::ForceRemove", "Into force remove function\n"));
    EXPECT_EQ(dev.events.back(), "reset");
    EXPECT_EQ(access.calls.back(), "close");
    EXPECT_TRUE(finder.Known().empty());
}

std::u16string Field(const char16_t* text) { return std::u16string(text); }

TEST_F(FinderTest, ListDeviceDescribesTheMakersHubs) {
    DEVINST plain = PlainHub(root, 3);
    sim::HubConfig config = Config();
    config.companion = true;
    sim::TreeHubLink& link = AddHub(plain, 2, config, root, 19);
    CHubFind finder;
    DevPortInfo* list = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(finder.ListDevice(&list, &count));
    ASSERT_EQ(count, 2u);
    std::sort(list, list + count, [](const DevPortInfo& a, const DevPortInfo& b) { return a.nSpeed < b.nSpeed; });

    const DevPortInfo& usb2 = list[0];
    EXPECT_EQ(usb2.dwDevInst, link.DevInst());
    EXPECT_EQ(Field(usb2.szHardwareIds), u"USB\\VID_2E8A&PID_5411&REV_0100");
    EXPECT_EQ(Field(usb2.szLocationPaths), u"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(2)");
    EXPECT_EQ(Field(usb2.szVid), u"2E8A");
    EXPECT_EQ(Field(usb2.szPid), u"5411");
    EXPECT_EQ(usb2.nLevel, 2);
    EXPECT_EQ(usb2.nPort, 2);
    EXPECT_EQ(usb2.nSpeed, 2);
    EXPECT_EQ(usb2.nReserved, 4);
    const DevPortInfo& usb3 = list[1];
    EXPECT_EQ(usb3.dwDevInst, link.CompanionDevInst());
    EXPECT_EQ(usb3.nLevel, 1);
    EXPECT_EQ(usb3.nPort, 19);
    EXPECT_EQ(usb3.nSpeed, 3);
    EXPECT_TRUE(Logged("CHubFind::ListDevice", "ListDevice\n"));
    EXPECT_TRUE(Logged("CHubFind::ListDevice", "U3 Hub\n"));
    EXPECT_TRUE(Logged("CHubFind::ListDevice", "Index:0,HwID:USB\\VID_2E8A&PID_5411&REV_0100\n"));
    IDevFinder::FreeList(list);

    link.Hub().Unplug();  // no hub of the maker left
    list = nullptr;
    EXPECT_FALSE(finder.ListDevice(&list, &count));
    EXPECT_EQ(list, nullptr);
}

TEST_F(FinderTest, ListAllDevPortInfoListsTheDevicesBelowHubs) {
    DEVINST plain = PlainHub(root, 3);
    sim::TreeHubLink& link = AddHub(plain, 2);
    DEVINST device = tree.Plug(link.DevInst(), 4, Usb(0x1234, 0xABCD));
    PlainHub(root, 5);  // a hub with nothing below it
    CHubFind finder;
    DevPortInfo* list = new DevPortInfo[1]();  // an earlier listing, freed by the next
    uint32_t count = 0;

    ASSERT_EQ(finder.ListAllDevPortInfo(&list, &count), 0u);
    ASSERT_EQ(count, 2u);
    std::vector<DEVINST> listed = {list[0].dwDevInst, list[1].dwDevInst};
    std::sort(listed.begin(), listed.end());
    std::vector<DEVINST> expected = {link.DevInst(), device};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    const DevPortInfo& rec = list[0].dwDevInst == device ? list[0] : list[1];
    EXPECT_EQ(Field(rec.szVid), u"1234");
    EXPECT_EQ(Field(rec.szPid), u"ABCD");
    EXPECT_EQ(Field(rec.szHardwareIds), tree.InstanceId(device));
    EXPECT_TRUE(Logged("CHubFind::ListAllDevPortInfo", "HUB Port Num: 2\n"));
    char line[64];
    std::snprintf(line, sizeof line, "VID: 1234, PID: ABCD, DevInst: 0x%x\n", device);
    EXPECT_TRUE(Logged("CHubFind::ListAllDevPortInfo", line));

    // A hub with a problem is skipped; with nothing left the listing fails.
    tree.SetProblem(plain, 10);
    tree.Unplug(link.DevInst(), 4);
    EXPECT_EQ(finder.ListAllDevPortInfo(&list, &count), 0xFFFFFFFFu);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(Logged("CHubFind::ListAllDevPortInfo", "HUB Port Num: 0 -> Fail_Exit\n"));
}

}  // namespace
}  // namespace disco
