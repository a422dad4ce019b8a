#include "sim/tree/TreeHubLink.h"

namespace sim {

TreeHubLink::TreeHubLink(SimDeviceTree& tree, EmulatedHub& hub, DEVINST parentHub, int port, DEVINST companionParent,
                         int companionPort)
    : m_tree(tree),
      m_hub(hub),
      m_parent(parentHub),
      m_port(port),
      m_companionParent(hub.Config().companion ? companionParent : 0),
      m_companionPort(companionPort) {
    Follow();
    m_listener = m_hub.AddListener([this](BusEvent) { Follow(); });
}

TreeHubLink::~TreeHubLink() { m_hub.RemoveListener(m_listener); }

void TreeHubLink::Follow() {
    if (!m_hub.OnBus()) {
        m_tree.Unplug(m_parent, m_port);
        if (m_companionParent != 0) m_tree.Unplug(m_companionParent, m_companionPort);
        return;
    }
    UsbIdentity id;
    id.vid = m_hub.Vid();
    id.pid = m_hub.ActivePid();
    id.rev = m_hub.Rev();
    id.isHub = true;
    id.hubProtocol = m_hub.Config().deviceProtocol;
    DEVINST node = m_tree.Plug(m_parent, m_port, id);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (node != 0) m_nodes.insert(node);
    }
    if (m_companionParent == 0) return;
    if (m_hub.InRomCode()) {
        m_tree.Unplug(m_companionParent, m_companionPort);
    } else {
        id.superSpeed = true;
        m_tree.Plug(m_companionParent, m_companionPort, id);
    }
}

DEVINST TreeHubLink::DevInst() const { return m_tree.AtPort(m_parent, m_port); }

DEVINST TreeHubLink::CompanionDevInst() const {
    return m_companionParent != 0 ? m_tree.AtPort(m_companionParent, m_companionPort) : 0;
}

bool TreeHubLink::Holds(DEVINST devInst) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nodes.count(devInst) != 0;
}

}  // namespace sim
