// Which hub interfaces the filters leave and the matchers accept, on the simulated tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/discovery/DevProperty.h"
#include "plugin/discovery/HubFind.h"
#include "plugin/discovery/RootHubFilter.h"
#include "plugin/discovery/U3HubFilter.h"
#include "tests/discovery/DiscoveryScene.h"

namespace disco {
namespace {

// A multi-string's bytes: each string with its NUL, then the closing NUL.
std::vector<uint8_t> MultiSz(const std::vector<std::u16string>& strings) {
    std::vector<uint8_t> bytes;
    for (const std::u16string& s : strings)
        for (char16_t c : s + u'\0') {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::vector<uint8_t> Utf16Bytes(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

class SelectionTest : public DiscoveryScene {
protected:
    // A hub with `id` reached through `ports` from the root hub (plain hubs on the way).
    DEVINST Place(const std::vector<int>& ports, uint16_t vid = kVid, uint16_t pid = kPid) {
        DEVINST parent = root;
        for (size_t i = 0; i + 1 < ports.size(); ++i) parent = PlainHub(parent, ports[i]);
        return PlainHub(parent, ports.back(), vid, pid);
    }
};

struct TopoRow {
    const char* what;
    int level, port;
    std::vector<int> ports;  // from the root hub down to the hub
    bool accepted;
};

TEST_F(SelectionTest, LevelAndPortPickThePlaceInTheTree) {
    const TopoRow rows[] = {
        {"level 0 accepts every place", 0, 5, {3, 2}, true},
        {"a level below 0 as well", -1, 0, {1}, true},
        {"level 1 ignores the port", 1, 3, {5}, true},
        {"level 1 refuses a hub one tier down", 1, 3, {3, 3}, false},
        {"level 2 port 2", 2, 2, {3, 2}, true},
        {"level 2 refuses a hub on a root port", 2, 2, {2}, false},
        {"level 2 refuses another port", 2, 2, {3, 3}, false},
        {"level 2 with a two-digit port", 2, 12, {3, 12}, true},
        {"port 2 is not the tail of port 12", 2, 2, {3, 12}, false},
        {"level 3", 3, 4, {1, 7, 4}, true},
    };
    for (const TopoRow& row : rows) {
        SCOPED_TRACE(row.what);
        sim::SimDeviceTree fresh;
        plat::SetDeviceTree(&fresh);
        root = fresh.RootHubOf(fresh.AddHostController());
        DEVINST parent = root;
        for (size_t i = 0; i + 1 < row.ports.size(); ++i) {
            parent = fresh.Plug(parent, row.ports[i], Usb(0x05E3, 0x0610, true));
        }
        DEVINST hub = fresh.Plug(parent, row.ports.back(), Usb(kVid, kPid, true));
        ProbeDev dev(kVid, kPid, row.level, row.port);
        EXPECT_EQ(dev.IsMatch(hub), row.accepted);
    }
}

TEST_F(SelectionTest, TopologyLogsItsModeAndResult) {
    DEVINST hub = Place({3, 2});
    ProbeDev dev(kVid, kPid, 2, 2);
    ASSERT_TRUE(dev.IsMatch(hub));
    EXPECT_TRUE(Logged("CTopoMatch::Match", "Port & Level Topo Match\n"));
    EXPECT_TRUE(Logged("CDevProperty::IsLevelNum", "Current device location path isPCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(2)\n"));
    EXPECT_TRUE(Logged("CTopoMatch::Match", "match topology return true.\n"));
    EXPECT_TRUE(Logged("CVidPidMatch::Match", "match id return true.\n"));

    // A location text compares the first location path exactly.
    ProbeDev byPath(kVid, kPid);
    byPath.SetLocation(u"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(2)");
    EXPECT_TRUE(byPath.IsMatch(hub));
    byPath.SetLocation(u"pciroot(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(2)");
    EXPECT_FALSE(byPath.IsMatch(hub));
    EXPECT_TRUE(Logged("CTopoMatch::Match", "LocationPath Topo Match\n"));
    EXPECT_TRUE(Logged("CTopoMatch::Match", "CurrentDevLocationPath:pciroot(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(2)\n"));
    EXPECT_TRUE(Logged("CTopoMatch::Match", "EnumDevLocationPath:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(2)\n"));
    EXPECT_TRUE(Logged("CTopoMatch::Match", "match topology return false.\n"));
}

TEST_F(SelectionTest, VidPidIsSearchedInUpperCaseAmongAllPairs) {
    DEVINST hub = Place({3}, 0x0A1B, 0x1234);
    EXPECT_TRUE(ProbeDev(0x0A1B, 0x1234).IsMatch(hub));
    EXPECT_FALSE(ProbeDev(0x0A1B, 0x1235).IsMatch(hub));
    EXPECT_TRUE(Logged("CVidPidMatch::Match", "match id return false.\n"));

    ProbeDev second(0x1111, 0x2222);
    EXPECT_FALSE(second.IsMatch(hub));
    second.AddVidPid(0x1234, 0x0A1B);
    EXPECT_TRUE(second.IsMatch(hub));

    tree.SetProperty(hub, plat::kDevPKeyHardwareIds,
                     MultiSz({u"USB\\vid_0a1b&pid_1234&rev_0100", u"USB\\vid_0a1b&pid_1234"}));
    EXPECT_FALSE(ProbeDev(0x0A1B, 0x1234).IsMatch(hub));
}

TEST_F(SelectionTest, FiltersLeaveOutRootHubsAndSuperSpeedHubs) {
    DEVINST usb2 = Place({3});
    DEVINST usb3 = tree.Plug(root, 19, Usb(kVid, kPid, true, true));
    CRootHubFilter rootFilter;
    CU3HubFilter u3Filter;
    EXPECT_TRUE(rootFilter.Filter(root));
    EXPECT_FALSE(rootFilter.Filter(usb2));
    EXPECT_TRUE(u3Filter.Filter(usb3));
    EXPECT_FALSE(u3Filter.Filter(usb2));
    EXPECT_TRUE(Logged("CRootHubFilter::Filter", "filter root hub return true.\n"));
    EXPECT_TRUE(Logged("CU3HubFilter::Filter", "filter u3 hub return true.\n"));

    // A root hub is left out even when its IDs are the configured ones; the finder asks the
    // root-hub filter first.
    tree.SetProperty(root, plat::kDevPKeyHardwareIds, MultiSz({u"USB\\VID_2E8A&PID_5411"}));
    CHubFind finder;
    EXPECT_TRUE(finder.IsFiltered(root));
    EXPECT_TRUE(finder.IsFiltered(usb3));
    EXPECT_FALSE(finder.IsFiltered(usb2));
}

TEST_F(SelectionTest, HostControllersThatCannotBeListedFilterNoRootHub) {
    tree.FailEnumeration(5);
    CRootHubFilter filter;
    EXPECT_TRUE(filter.HostControllers().empty());
    EXPECT_TRUE(Logged("CRootHubFilter::EnumHostController", "SetupDiGetClassDevs failed 5\n"));
    tree.FailEnumeration(0);
    EXPECT_FALSE(filter.Filter(root));
}

struct SplitRow {
    const char* what;
    std::u16string raw;  // the property's bytes as UTF-16 units; empty: no value
    std::vector<std::u16string> entries;
};

TEST_F(SelectionTest, MultiStringsSplitWithTheirTerminators) {
    using S = std::u16string;
    const SplitRow rows[] = {
        {"two strings", S(u"AB\0C\0\0", 6), {S(u"AB\0", 3), S(u"C\0", 2)}},
        {"an unterminated rest ends in the buffer's zero fill", S(u"AB\0CD", 5), {S(u"AB\0", 3), S(u"CD\0", 3)}},
        {"an empty multi-string is one empty entry", S(u"\0\0", 2), {S(u"\0", 1)}},
        {"no value, no entry", S(), {}},
        {"a value over 1024 bytes is not read", S(600, u'A') + S(u"\0\0", 2), {S(u"\0", 1)}},
    };
    DEVINST hub = Place({3});
    CDevProperty* property = CDevProperty::GetInstance();
    for (const SplitRow& row : rows) {
        SCOPED_TRACE(row.what);
        tree.SetProperty(hub, plat::kDevPKeyHardwareIds, Utf16Bytes(row.raw));
        property->ReadMultiSz(hub, plat::kDevPKeyHardwareIds);
        EXPECT_EQ(property->List(), row.entries);
    }
    // An unknown device instance reads as nothing: no SuperSpeed hub, no ID, level 0.
    EXPECT_FALSE(property->IsU3Hub(0xDEAD));
    EXPECT_FALSE(property->HasHardwareId(0xDEAD, u"VID_"));
    EXPECT_TRUE(property->GetLocationPath(0xDEAD).empty());
    EXPECT_FALSE(property->IsPortLevel(1, 0xDEAD, u"#USB(1)"));
}

}  // namespace
}  // namespace disco
