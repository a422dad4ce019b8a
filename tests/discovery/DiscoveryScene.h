#pragma once
// A machine for the discovery tests: a virtual clock (installed as the module's clock), the
// simulated device tree (installed as the module's device tree) with one host controller,
// emulated hubs linked into the tree, an access object that opens a device instance by its
// hub interface path as the proxy driver would and hands vendor requests to that hub, a
// device object with real matchers, and a responder that captures the message hub.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "platform/DeviceTree.h"
#include "plugin/access/IPropertyEx.h"
#include "plugin/api/IDev.h"
#include "plugin/discovery/TopoMatch.h"
#include "plugin/discovery/VidPidMatch.h"
#include "plugin/engine/RequestCMD.h"
#include "sim/clock/VirtualClock.h"
#include "sim/hub/EmulatedHub.h"
#include "sim/tree/SimDeviceTree.h"
#include "sim/tree/TreeHubLink.h"
#include "tests/support/CaptureResponder.h"

namespace disco {

// Opens a device instance through its hub interface path and sends to the hub behind it.
// Records "open <devInst>" and "close" in order.
class TreeAccess : public IPropertyEx {
public:
    explicit TreeAccess(sim::SimDeviceTree& tree) : m_tree(tree) {}
    void AddHub(sim::TreeHubLink* link) { m_links.push_back(link); }

    uint32_t Vq_OpenDeviceByDevInst(DEVINST devInst, int* oldSSValue) override {
        uint32_t result = Open(devInst);
        if (result == 0 && oldSSValue != nullptr) *oldSSValue = -1;
        return result;
    }
    uint32_t Vq_OpenDeviceByDevInst(DEVINST devInst) override { return Open(devInst); }
    uint32_t Vq_CloseDevice() override {
        calls.push_back("close");
        m_open = nullptr;
        return 0;
    }
    uint32_t InitProxyDriver() override { return 1; }
    uint32_t VH_UnInitProxyDriver() override { return 1; }
    uint32_t Vq_SendVDCmd(uint8_t type, uint8_t request, uint16_t wValue, uint16_t wIndex, void* buffer,
                          uint32_t length, uint32_t timeout) override {
        if (m_open == nullptr) return 6;  // no device open: an invalid handle
        uint8_t setup[8] = {type, request, static_cast<uint8_t>(wValue), static_cast<uint8_t>(wValue >> 8),
                            static_cast<uint8_t>(wIndex), static_cast<uint8_t>(wIndex >> 8),
                            static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
        uint32_t n = length;
        return m_open->Hub().ControlTransfer(setup, static_cast<uint8_t*>(buffer), n, timeout) == sim::HubResult::Ok
                   ? 0
                   : 31;
    }
    // Both parts of a monitor hub carry the maker's string.
    int Vq_IsVxHub(DEVINST devInst, int) override {
        sim::TreeHubLink* link = Resolve(devInst, true);
        return link != nullptr && link->Hub().Config().productString == "VX HUB" ? 1 : 0;
    }

    std::vector<std::string> calls;
    int failOpens = 0;  // this many next opens fail

private:
    sim::TreeHubLink* Resolve(DEVINST devInst, bool companionToo = false) {
        std::u16string path;
        uint32_t size = 0;
        if (m_tree.GetInterfacePath(devInst, plat::kGuidDevInterfaceUsbHub, 0, path, size) != 0) return nullptr;
        DEVINST opened = m_tree.FindByInterfacePath(path);
        for (sim::TreeHubLink* link : m_links)
            if (opened != 0 && (link->Holds(opened) || (companionToo && link->CompanionDevInst() == opened)))
                return link;
        return nullptr;
    }
    uint32_t Open(DEVINST devInst) {
        calls.push_back("open " + std::to_string(devInst));
        if (failOpens > 0) {
            --failOpens;
            return 5;
        }
        sim::TreeHubLink* link = Resolve(devInst);
        if (link == nullptr) return 2;
        m_open = link;
        return 0;
    }

    sim::SimDeviceTree& m_tree;
    std::vector<sim::TreeHubLink*> m_links;
    sim::TreeHubLink* m_open = nullptr;
};

// A device object with the discovery side of a hub device: ID pairs, topology, the two real
// matchers, and arrival and removal recorded in `events`.
class ProbeDev : public IDev {
public:
    ProbeDev(int vid, int pid, int level = 0, int port = 0) : m_level(level), m_port(port) {
        m_pairs.push_back({vid, pid});
        m_lstMatch.push_back(&m_vidPid);
        m_lstMatch.push_back(&m_topo);
    }
    void AddVidPid(int pid, int vid) override { m_pairs.push_back({vid, pid}); }
    bool GetVidPid(int* pid, int* vid, const uint32_t* index) override {
        if (*index >= m_pairs.size()) return false;
        *vid = m_pairs[*index].first;
        *pid = m_pairs[*index].second;
        return true;
    }
    void SetLocation(const char16_t* location) override { m_location = location; }
    std::u16string GetLocation() override { return m_location; }
    int GetLevel() override { return m_level; }
    int GetPort() override { return m_port; }
    bool IsMatch(uint32_t devInst) override {
        for (IMatch* match : m_lstMatch)
            if (!match->Match(devInst, this)) return false;
        return true;
    }
    bool Arrive(uint32_t devInst, uint32_t oldSSValue) override {
        events.push_back("arrive " + std::to_string(devInst) + " ss " + std::to_string(static_cast<int>(oldSSValue)));
        m_devInst = devInst;
        return true;
    }
    bool Arrive(uint32_t devInst) override {
        events.push_back("arrive " + std::to_string(devInst));
        m_devInst = devInst;
        return true;
    }
    bool Remove() override {
        events.push_back("remove");
        m_devInst = 0;
        return true;
    }
    void ResetState() override { events.push_back("reset"); }
    bool IsSameDevInst(uint32_t devInst) override { return devInst == m_devInst; }
    bool IsOnline() override { return m_devInst != 0; }
    bool IsOffline() override { return m_devInst == 0; }

    std::vector<std::string> events;

private:
    std::vector<std::pair<int, int>> m_pairs;
    int m_level, m_port;
    std::u16string m_location;
    CVidPidMatch m_vidPid;
    CTopoMatch m_topo;
    uint32_t m_devInst = 0;
};

class DiscoveryScene : public ::testing::Test {
protected:
    static constexpr int kVid = 0x2E8A;
    static constexpr int kPid = 0x5411;

    void SetUp() override {
        plat::SetClock(&clock);
        plat::SetDeviceTree(&tree);
        CMsg::GetInstance()->AddResponder(&log);
        CRequestCMD::GetInstance()->SetPropertyEx(&access);
        hc = tree.AddHostController();
        root = tree.RootHubOf(hc);
    }
    void TearDown() override {
        CRequestCMD::GetInstance()->SetPropertyEx(nullptr);
        CMsg::GetInstance()->RemoveAllResponders();
        links.clear();
        hubs.clear();
        plat::SetDeviceTree(nullptr);
        plat::SetClock(nullptr);
    }

    static sim::HubConfig Config(uint16_t pid = kPid) {
        sim::HubConfig config;
        config.pid = pid;
        config.suspendEnabled = false;
        return config;
    }
    // An emulated hub at `port` of `parent`, linked into the tree and known to the access.
    sim::TreeHubLink& AddHub(DEVINST parent, int port, sim::HubConfig config = Config(), DEVINST companionParent = 0,
                             int companionPort = 0) {
        hubs.push_back(std::make_unique<sim::EmulatedHub>(clock, std::move(config)));
        links.push_back(std::make_unique<sim::TreeHubLink>(tree, *hubs.back(), parent, port, companionParent,
                                                           companionPort));
        access.AddHub(links.back().get());
        return *links.back();
    }
    static sim::UsbIdentity Usb(uint16_t vid, uint16_t pid, bool hub = false, bool superSpeed = false) {
        sim::UsbIdentity id;
        id.vid = vid;
        id.pid = pid;
        id.rev = 0x0100;
        id.isHub = hub;
        id.superSpeed = superSpeed;
        return id;
    }
    // A plain (not emulated) hub node, for the tree's shape.
    DEVINST PlainHub(DEVINST parent, int port, uint16_t vid = 0x05E3, uint16_t pid = 0x0610, DEVINST wanted = 0) {
        return tree.Plug(parent, port, Usb(vid, pid, true), wanted);
    }

    bool Logged(const std::string& place, const std::string& text) const { return log.Has(place, text); }
    int Count(const std::string& place, const std::string& text) const {
        int n = 0;
        for (const std::string& body : log.Bodies()) n += body == "In " + place + ", " + text;
        return n;
    }

    sim::VirtualClock clock;
    sim::SimDeviceTree tree;
    TreeAccess access{tree};
    CaptureResponder log;
    DEVINST hc = 0, root = 0;
    std::vector<std::unique_ptr<sim::EmulatedHub>> hubs;
    std::vector<std::unique_ptr<sim::TreeHubLink>> links;
};

}  // namespace disco
