#pragma once
// Keeps an emulated hub's place in the simulated device tree in step with its bus events: the
// hub is plugged at its port while it is on the bus, with the IDs of the mode it runs (its
// ROM code may have another product ID, and so another device instance), and its SuperSpeed
// companion at its own port while the hub runs its flash firmware (the ROM code is USB 2 only).
#include <set>

#include "sim/hub/EmulatedHub.h"
#include "sim/tree/SimDeviceTree.h"

namespace sim {

class TreeHubLink {
public:
    // Plugs the hub now when it is on the bus. The companion is used when the hub's
    // configuration has one and companionParent is a hub node (companionPort 1-255).
    TreeHubLink(SimDeviceTree& tree, EmulatedHub& hub, DEVINST parentHub, int port, DEVINST companionParent = 0,
                int companionPort = 0);
    ~TreeHubLink();
    TreeHubLink(const TreeHubLink&) = delete;
    TreeHubLink& operator=(const TreeHubLink&) = delete;

    // The hub's node now (0 while it is off the bus), and its companion's.
    DEVINST DevInst() const;
    DEVINST CompanionDevInst() const;
    // Whether devInst is a node this hub has been (either mode); the companion's nodes do
    // not count: the hub's vendor requests reach it through its USB 2 part only.
    bool Holds(DEVINST devInst) const;
    EmulatedHub& Hub() { return m_hub; }

private:
    void Follow();

    SimDeviceTree& m_tree;
    EmulatedHub& m_hub;
    DEVINST m_parent;
    int m_port;
    DEVINST m_companionParent;
    int m_companionPort;
    int m_listener = 0;
    mutable std::mutex m_lock;
    std::set<DEVINST> m_nodes;
};

}  // namespace sim
