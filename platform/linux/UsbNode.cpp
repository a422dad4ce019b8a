/*
 * Derives Windows-style identity strings for USB nodes and keeps the table of nodes with stable
 * device instance numbers. The free functions turn a node's kind, bus, port chain and descriptor
 * IDs into kernel names, device paths, instance, hardware and compatible IDs, and location
 * strings. UsbNodeTable::Update rebuilds the table from a fresh device list. It adds one host
 * controller per bus, reuses the DEVINST of each node whose key the previous update saw, and links
 * each node to its parent by bus and port chain. Find and FindById search the last table built.
 */
#include "platform/linux/UsbNode.h"

#include <algorithm>
#include <cstdio>

namespace plat::linuxusb {
namespace {

// Each byte becomes one char16_t; every string passed here is built from format text and digits.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Unused arguments default to 0, and formats with fewer conversions ignore them; output beyond 63
// characters is cut.
std::string Format(const char* fmt, unsigned a, unsigned b = 0, unsigned c = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, a, b, c);
    return buffer;
}

std::string PortList(const std::vector<uint8_t>& ports) {
    std::string text;
    // For example, ports {3, 2} give "3.2".
    for (size_t i = 0; i < ports.size(); ++i) text += (i ? "." : "") + std::to_string(ports[i]);
    return text;
}

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

const char* RootHubName(const UsbNode& node) { return node.superSpeed ? "ROOT_HUB30" : "ROOT_HUB20"; }

}  // namespace

std::string KernelName(const UsbNode& node) {
    switch (node.kind) {
        // The empty name fails IsKernelName in SysfsPower, so no sysfs path is ever built for a
        // host controller.
        case UsbNode::Kind::HostController: return {};
        case UsbNode::Kind::RootHub: return "usb" + std::to_string(node.bus);
        // For example, bus 1 with ports {3, 2} gives "1-3.2".
        case UsbNode::Kind::Device: return std::to_string(node.bus) + "-" + PortList(node.ports);
    }
    return {};
}

std::string DevicePath(const UsbNode& node) {
    if (node.kind == UsbNode::Kind::HostController) return {};
    // For example, bus 1 at address 5 gives "/dev/bus/usb/001/005".
    return Format("/dev/bus/usb/%03u/%03u", node.bus, node.address);
}

std::u16string InstanceId(const UsbNode& node) {
    switch (node.kind) {
        case UsbNode::Kind::HostController: return Widen(Format("USBHC\\BUS_%03u", node.bus));
        case UsbNode::Kind::RootHub: return Widen(std::string("USB\\") + RootHubName(node) + "\\" + std::to_string(node.bus) + "&0");
        case UsbNode::Kind::Device:
            // Device IDs end in the kernel name, so the same model on two ports gets two distinct
            // instance IDs, such as "USB\VID_1234&PID_5678\1-3.2&0".
            return Widen(Format("USB\\VID_%04X&PID_%04X\\", node.vendorId, node.productId) + KernelName(node) + "&0");
    }
    return {};
}

std::vector<std::u16string> HardwareIds(const UsbNode& node) {
    if (node.kind == UsbNode::Kind::HostController) return {};
    const std::string ids = Format("USB\\VID_%04X&PID_%04X", node.vendorId, node.productId);
    // The list runs from most to least specific: with the revision, without it, then, for root
    // hubs only, the generic root hub ID.
    std::vector<std::u16string> list{Widen(ids + Format("&REV_%04X", node.bcdDevice)), Widen(ids)};
    if (node.kind == UsbNode::Kind::RootHub) list.push_back(Widen(std::string("USB\\") + RootHubName(node)));
    return list;
}

std::vector<std::u16string> CompatibleIds(const UsbNode& node) {
    if (node.kind == UsbNode::Kind::HostController) return {};
    std::vector<std::u16string> list;
    // The USB\USB30_HUB entry comes first, and only for super-speed hubs.
    if (node.IsHub() && node.superSpeed) list.push_back(u"USB\\USB30_HUB");
    list.push_back(Widen(Format("USB\\Class_%02X&SubClass_%02X&Prot_%02X", node.deviceClass, node.deviceSubClass,
                                node.deviceProtocol)));
    list.push_back(Widen(Format("USB\\Class_%02X&SubClass_%02X", node.deviceClass, node.deviceSubClass)));
    list.push_back(Widen(Format("USB\\Class_%02X", node.deviceClass)));
    return list;
}

std::u16string LocationPath(const UsbNode& node) {
    if (node.kind == UsbNode::Kind::HostController) return {};
    // For example, bus 2 with ports {1, 4} gives "USBBUS(2)#USBROOT(0)#USB(1)#USB(4)".
    std::string path = Format("USBBUS(%u)#USBROOT(0)", node.bus);
    for (uint8_t port : node.ports) path += "#USB(" + std::to_string(port) + ")";
    return Widen(path);
}

std::u16string LocationInformation(const UsbNode& node, uint8_t hubAddress) {
    // A node with no ports gives an empty string; otherwise the last port and the caller's
    // hubAddress are used, such as "Port_#0002.Hub_#0003".
    if (node.ports.empty()) return {};
    return Widen(Format("Port_#%04u.Hub_#%04u", node.ports.back(), hubAddress));
}

std::string UsbNodeTable::Key(const UsbNode& node) const {
    switch (node.kind) {
        // Host controllers are keyed by bus alone and other nodes by kernel name plus address, so
        // a device that comes back at the same port under a new address gets a new key and a new
        // DEVINST.
        case UsbNode::Kind::HostController: return "h" + std::to_string(node.bus);
        case UsbNode::Kind::RootHub:
        case UsbNode::Kind::Device: return KernelName(node) + "@" + std::to_string(node.address);
    }
    return {};
}

void UsbNodeTable::Update(std::vector<UsbNode> devices) {
    std::vector<UsbNode> nodes;
    std::vector<uint8_t> buses;
    for (const UsbNode& device : devices)
        if (std::find(buses.begin(), buses.end(), device.bus) == buses.end()) buses.push_back(device.bus);
    std::sort(buses.begin(), buses.end());
    for (uint8_t bus : buses) {
        UsbNode controller;
        controller.kind = UsbNode::Kind::HostController;
        controller.bus = bus;
        nodes.push_back(controller);
    }
    for (UsbNode& device : devices)
        if (device.kind != UsbNode::Kind::HostController) nodes.push_back(std::move(device));

    std::vector<std::pair<std::string, DEVINST>> instances;
    for (UsbNode& node : nodes) {
        const std::string key = Key(node);
        auto known = std::find_if(m_instances.begin(), m_instances.end(), [&](const auto& e) { return e.first == key; });
        // A key that the previous update did not have takes the next value of m_next, which only
        // increases.
        node.devInst = known != m_instances.end() ? known->second : m_next++;
        instances.emplace_back(key, node.devInst);
    }
    m_instances = std::move(instances);  // a node that has gone loses its device instance for good

    for (UsbNode& node : nodes) {
        // Zero means no parent: host controllers keep it, and so does a node whose parent is not
        // in the table.
        node.parent = 0;
        for (const UsbNode& other : nodes) {
            if (other.bus != node.bus) continue;
            bool isParent = false;
            switch (node.kind) {
                case UsbNode::Kind::HostController: break;
                case UsbNode::Kind::RootHub: isParent = other.kind == UsbNode::Kind::HostController; break;
                case UsbNode::Kind::Device:
                    // A first-tier device hangs off its bus's root hub; a deeper one hangs off the
                    // device whose port chain is its own minus the last port, so "1-3.2" sits
                    // under "1-3".
                    isParent = node.ports.size() == 1
                                   ? other.kind == UsbNode::Kind::RootHub
                                   : other.kind == UsbNode::Kind::Device &&
                                         other.ports.size() + 1 == node.ports.size() &&
                                         std::equal(other.ports.begin(), other.ports.end(), node.ports.begin());
                    break;
            }
            if (isParent) {
                // The first matching node becomes the parent.
                node.parent = other.devInst;
                break;
            }
        }
    }
    m_nodes = std::move(nodes);
}

void UsbNodeTable::Forget(const UsbNode& node) {
    // Without its key, the node gets a new DEVINST if it appears in a later update; the current
    // table keeps it until then.
    const std::string key = Key(node);
    m_instances.erase(std::remove_if(m_instances.begin(), m_instances.end(), [&](const auto& e) { return e.first == key; }),
                      m_instances.end());
}

const UsbNode* UsbNodeTable::Find(DEVINST devInst) const {
    // Zero is the parent value of a node with no parent, so it never names a node.
    if (devInst == 0) return nullptr;
    for (const UsbNode& node : m_nodes)
        if (node.devInst == devInst) return &node;
    return nullptr;
}

const UsbNode* UsbNodeTable::FindById(const std::u16string& id) const {
    for (const UsbNode& node : m_nodes)
        if (SameIgnoringCase(InstanceId(node), id)) return &node;
    return nullptr;
}

}  // namespace plat::linuxusb
