#include "sim/tree/SimDeviceTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

using plat::IDeviceTree;

// Status bits of a started node: driver loaded, started, enumerated and driven by the system.
constexpr uint32_t kDnStarted = 0x00000002 | 0x00000008 | 0x01000000 | 0x02000000;
constexpr uint32_t kProblemDisabled = 22;

std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

template <typename... Args>
std::u16string Format(const char* fmt, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return U16(buffer);
}

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string ToUpper(std::u16string text) {
    std::transform(text.begin(), text.end(), text.begin(), Upper);
    return text;
}

// FNV-1a over UTF-16 units: the stable "unique" part of a generated instance ID.
uint32_t Hash(const std::u16string& text, uint32_t salt) {
    uint32_t h = 2166136261u ^ salt;
    for (char16_t c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::u16string GuidText(const plat::Guid& g) {
    return Format("{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.data1, g.data2, g.data3, g.data4[0],
                  g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

std::vector<uint8_t> MultiSz(const std::vector<std::u16string>& strings) {
    std::u16string all;
    for (const std::u16string& s : strings) {
        all += s;
        all.push_back(u'\0');
    }
    all.push_back(u'\0');
    std::vector<uint8_t> bytes(all.size() * 2);
    for (size_t i = 0; i < all.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(all[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(all[i] >> 8);
    }
    return bytes;
}

// The 4 characters of the last "PCI(xxxx)" group of a PCI path (device, function), or "0000".
std::string PciSlot(const std::string& pciPath) {
    size_t at = pciPath.rfind("PCI(");
    if (at == std::string::npos || at + 8 > pciPath.size()) return "0000";
    return pciPath.substr(at + 4, 4);
}

}  // namespace

SimDeviceTree::SimDeviceTree() = default;
SimDeviceTree::~SimDeviceTree() = default;

// --- Nodes ---

SimDeviceTree::Node* SimDeviceTree::Find(DEVINST devInst) {
    auto it = m_nodes.find(devInst);
    return it == m_nodes.end() ? nullptr : &it->second;
}

const SimDeviceTree::Node* SimDeviceTree::Find(DEVINST devInst) const {
    auto it = m_nodes.find(devInst);
    return it == m_nodes.end() ? nullptr : &it->second;
}

bool SimDeviceTree::PresentLocked(const Node& node) const {
    if (!node.attached) return false;
    if (node.parent == 0) return true;
    const Node* parent = Find(node.parent);
    return parent != nullptr && !parent->disabled && PresentLocked(*parent);
}

const SimDeviceTree::Node* SimDeviceTree::FindPresent(DEVINST devInst) const {
    const Node* node = Find(devInst);
    return node != nullptr && PresentLocked(*node) ? node : nullptr;
}

DEVINST SimDeviceTree::NewDevInst(DEVINST wanted) {
    if (wanted != 0 && m_nodes.count(wanted) == 0) return wanted;
    while (m_nodes.count(m_nextDevInst) != 0) ++m_nextDevInst;
    return m_nextDevInst++;
}

SimDeviceTree::Node& SimDeviceTree::AddNode(Kind kind, const std::u16string& instanceId, DEVINST parent, int port,
                                            DEVINST wanted) {
    DEVINST devInst = NewDevInst(wanted);
    Node& node = m_nodes[devInst];
    node.kind = kind;
    node.devInst = devInst;
    node.instanceId = instanceId;
    node.parent = parent;
    node.port = port;
    if (kind == Kind::RootHub || kind == Kind::Hub) node.hubNumber = m_nextHubNumber++;
    m_byId[ToUpper(instanceId)] = devInst;
    return node;
}

std::vector<const SimDeviceTree::Node*> SimDeviceTree::PresentChildren(DEVINST parent) const {
    std::vector<const Node*> children;
    for (const auto& [devInst, node] : m_nodes)
        if (node.parent == parent && PresentLocked(node)) children.push_back(&node);
    std::stable_sort(children.begin(), children.end(), [](const Node* a, const Node* b) { return a->port < b->port; });
    return children;
}

// --- Building ---

DEVINST SimDeviceTree::AddHostController(const std::string& pciPath) {
    std::lock_guard<std::mutex> guard(m_lock);
    int index = 0;
    for (const auto& [devInst, node] : m_nodes)
        if (node.kind == Kind::HostController) ++index;
    std::u16string id = U16("PCI\\VEN_8086&DEV_A36D&SUBSYS_00000000&REV_10\\3&11583659&0&" + PciSlot(pciPath));
    Node& hc = AddNode(Kind::HostController, id, 0, index, 0);
    hc.pciPath = pciPath;
    DEVINST hcInst = hc.devInst;
    Node& root = AddNode(Kind::RootHub, Format("USB\\ROOT_HUB30\\4&%08X&0&0", Hash(id, 4)), hcInst, 0, 0);
    root.id.isHub = true;
    return hcInst;
}

DEVINST SimDeviceTree::RootHubOf(DEVINST hostController) const {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [devInst, node] : m_nodes)
        if (node.kind == Kind::RootHub && node.parent == hostController) return devInst;
    return 0;
}

DEVINST SimDeviceTree::Plug(DEVINST parentHub, int port, const UsbIdentity& id, DEVINST wanted) {
    std::lock_guard<std::mutex> guard(m_lock);
    Node* parent = Find(parentHub);
    if (parent == nullptr || (parent->kind != Kind::Hub && parent->kind != Kind::RootHub) || port < 1 || port > 255)
        return 0;
    std::u16string suffix = id.serial.empty() ? Format("5&%08X&0&%d", Hash(parent->instanceId, 5), port) : U16(id.serial);
    std::u16string instanceId = Format("USB\\VID_%04X&PID_%04X\\", id.vid, id.pid) + suffix;

    // Whatever is at the port now leaves it.
    auto at = parent->ports.find(port);
    if (at != parent->ports.end()) {
        if (Node* old = Find(at->second)) old->attached = false;
        parent->ports.erase(at);
    }
    DEVINST devInst;
    auto known = m_byId.find(ToUpper(instanceId));
    if (known != m_byId.end()) {
        devInst = known->second;
        Node& node = m_nodes[devInst];
        // A device with a serial number keeps its instance when it moves to another port.
        if (node.attached && (node.parent != parentHub || node.port != port))
            if (Node* oldParent = Find(node.parent)) oldParent->ports.erase(node.port);
    } else {
        devInst = AddNode(id.isHub ? Kind::Hub : Kind::Device, instanceId, parentHub, port, wanted).devInst;
    }
    Node& node = m_nodes[devInst];
    node.kind = id.isHub ? Kind::Hub : Kind::Device;
    if (node.kind == Kind::Hub && node.hubNumber == 0) node.hubNumber = m_nextHubNumber++;
    node.id = id;
    node.parent = parentHub;
    node.port = port;
    node.attached = true;
    Find(parentHub)->ports[port] = devInst;
    return devInst;
}

bool SimDeviceTree::Unplug(DEVINST parentHub, int port) {
    std::lock_guard<std::mutex> guard(m_lock);
    Node* parent = Find(parentHub);
    if (parent == nullptr) return false;
    auto at = parent->ports.find(port);
    if (at == parent->ports.end()) return false;
    if (Node* node = Find(at->second)) node->attached = false;
    parent->ports.erase(at);
    return true;
}

DEVINST SimDeviceTree::AtPort(DEVINST parentHub, int port) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const Node* parent = Find(parentHub);
    if (parent == nullptr) return 0;
    auto at = parent->ports.find(port);
    return at == parent->ports.end() ? 0 : at->second;
}

void SimDeviceTree::SetProblem(DEVINST devInst, uint32_t problem) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (Node* node = Find(devInst)) node->problem = problem;
}

void SimDeviceTree::SetPowerState(DEVINST devInst, uint32_t state) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (Node* node = Find(devInst)) node->powerState = state;
}

void SimDeviceTree::SetProperty(DEVINST devInst, const plat::DevPropKey& key, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (Node* node = Find(devInst)) node->overrides[key.pid] = std::move(bytes);
}

void SimDeviceTree::SetPropertiesUnreadable(DEVINST devInst, bool unreadable) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (Node* node = Find(devInst)) node->unreadable = unreadable;
}

void SimDeviceTree::FailEnumeration(uint32_t error) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_enumError = error;
}

// --- Lookups ---

std::vector<plat::Guid> SimDeviceTree::Interfaces(const Node& node) const {
    if (node.disabled) return {};
    switch (node.kind) {
    case Kind::HostController:
        return {plat::kGuidDevInterfaceUsbHostController};
    case Kind::RootHub:
        return {plat::kGuidDevInterfaceUsbHub};
    case Kind::Hub:
        return {plat::kGuidDevInterfaceUsbHub, plat::kGuidDevInterfaceUsbDevice};
    case Kind::Device:
        break;
    }
    return {plat::kGuidDevInterfaceUsbDevice};
}

std::u16string SimDeviceTree::InterfacePath(const Node& node, const plat::Guid& interfaceClass) {
    std::u16string path = u"\\\\?\\";
    for (char16_t c : node.instanceId) path.push_back(c == u'\\' ? u'#' : Lower(c));
    return path + u"#" + GuidText(interfaceClass);
}

DEVINST SimDeviceTree::FindByInterfacePath(const std::u16string& path, plat::Guid* interfaceClass) const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::u16string wanted = ToUpper(path);
    for (const auto& [devInst, node] : m_nodes) {
        if (!PresentLocked(node)) continue;
        for (const plat::Guid& cls : Interfaces(node)) {
            if (ToUpper(InterfacePath(node, cls)) != wanted) continue;
            if (interfaceClass != nullptr) *interfaceClass = cls;
            return devInst;
        }
    }
    return 0;
}

std::u16string SimDeviceTree::InstanceId(DEVINST devInst) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const Node* node = Find(devInst);
    return node ? node->instanceId : std::u16string();
}

bool SimDeviceTree::IsPresent(DEVINST devInst) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return FindPresent(devInst) != nullptr;
}

bool SimDeviceTree::IsDisabled(DEVINST devInst) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const Node* node = Find(devInst);
    return node != nullptr && node->disabled;
}

void SimDeviceTree::SetStateChangeHook(std::function<void(DEVINST, bool)> hook) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stateHook = std::move(hook);
}

int SimDeviceTree::StateChanges() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stateChanges;
}

// --- Properties ---

std::vector<std::u16string> SimDeviceTree::LocationPaths(const Node& node) const {
    switch (node.kind) {
    case Kind::HostController:
        return {U16(node.pciPath)};
    case Kind::RootHub: {
        const Node* hc = Find(node.parent);
        return {U16(hc ? hc->pciPath : std::string()) + u"#USBROOT(0)"};
    }
    case Kind::Hub:
    case Kind::Device:
        break;
    }
    const Node* parent = Find(node.parent);
    if (parent == nullptr) return {};
    std::vector<std::u16string> parentPaths = LocationPaths(*parent);
    std::vector<std::u16string> paths = {parentPaths.empty() ? std::u16string() : parentPaths.front()};
    paths.front() += Format("#USB(%d)", node.port);
    // A device on a root port is also described by the firmware's ACPI names.
    if (parent->kind == Kind::RootHub)
        paths.push_back(Format("ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(%s%02d)",
                               node.id.superSpeed ? "SS" : "HS", node.port));
    return paths;
}

std::u16string SimDeviceTree::LocationInformation(const Node& node) const {
    if (node.kind == Kind::HostController) {
        unsigned slot = 0;
        std::sscanf(PciSlot(node.pciPath).c_str(), "%x", &slot);
        return Format("PCI bus 0, device %u, function %u", slot >> 8, slot & 0xFF);
    }
    if (node.kind == Kind::RootHub) return {};
    const Node* parent = Find(node.parent);
    return Format("Port_#%04d.Hub_#%04d", node.port, parent ? parent->hubNumber : 0);
}

std::vector<std::u16string> SimDeviceTree::HardwareIds(const Node& node) const {
    switch (node.kind) {
    case Kind::HostController:
        return {u"PCI\\VEN_8086&DEV_A36D&SUBSYS_00000000&REV_10", u"PCI\\VEN_8086&DEV_A36D&SUBSYS_00000000",
                u"PCI\\VEN_8086&DEV_A36D&REV_10", u"PCI\\VEN_8086&DEV_A36D"};
    case Kind::RootHub:
        return {u"USB\\ROOT_HUB30&VID8086&PIDA36D&REV0010", u"USB\\ROOT_HUB30&VID8086&PIDA36D", u"USB\\ROOT_HUB30"};
    case Kind::Hub:
    case Kind::Device:
        break;
    }
    return {Format("USB\\VID_%04X&PID_%04X&REV_%04X", node.id.vid, node.id.pid, node.id.rev),
            Format("USB\\VID_%04X&PID_%04X", node.id.vid, node.id.pid)};
}

std::vector<std::u16string> SimDeviceTree::CompatibleIds(const Node& node) const {
    switch (node.kind) {
    case Kind::HostController:
        return {u"PCI\\CC_0C0330", u"PCI\\CC_0C03"};
    case Kind::RootHub:
        return {};
    case Kind::Hub: {
        int protocol = node.id.superSpeed ? 3 : node.id.hubProtocol;
        return {Format("USB\\Class_09&SubClass_00&Prot_%02d", protocol), u"USB\\Class_09&SubClass_00",
                u"USB\\Class_09", node.id.superSpeed ? u"USB\\USB30_HUB" : u"USB\\USB20_HUB"};
    }
    case Kind::Device:
        break;
    }
    return {u"USB\\Class_FF&SubClass_00&Prot_00", u"USB\\Class_FF&SubClass_00", u"USB\\Class_FF"};
}

// --- plat::IDeviceTree ---

plat::DeviceSet SimDeviceTree::GetClassDevs(const plat::Guid& interfaceClass) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_enumError != 0) return {false, m_enumError, {}};
    plat::DeviceSet set{true, 0, {}};
    // Elements come in instance-ID order, as a system lists them, not in DEVINST order.
    for (const auto& [id, devInst] : m_byId) {
        const Node* node = FindPresent(devInst);
        if (node == nullptr) continue;
        std::vector<plat::Guid> classes = Interfaces(*node);
        if (std::find(classes.begin(), classes.end(), interfaceClass) != classes.end()) set.devices.push_back(devInst);
    }
    return set;
}

plat::DeviceSet SimDeviceTree::GetDevsById(const std::u16string& instanceId) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (instanceId.empty()) return plat::DeviceSet{false, 87, {}};
    plat::DeviceSet set{true, 0, {}};
    auto it = m_byId.find(ToUpper(instanceId));
    if (it == m_byId.end()) return set;
    const Node* node = FindPresent(it->second);
    if (node != nullptr && !Interfaces(*node).empty()) set.devices.push_back(node->devInst);
    return set;
}

uint32_t SimDeviceTree::EnumInterface(DEVINST devInst, const plat::Guid& interfaceClass, uint32_t index) {
    std::u16string path;
    uint32_t size = 0;
    return GetInterfacePath(devInst, interfaceClass, index, path, size);
}

uint32_t SimDeviceTree::GetInterfacePath(DEVINST devInst, const plat::Guid& interfaceClass, uint32_t index,
                                         std::u16string& path, uint32_t& detailSize) {
    std::lock_guard<std::mutex> guard(m_lock);
    path.clear();
    detailSize = 0;
    const Node* node = FindPresent(devInst);
    if (node == nullptr || index != 0) return IDeviceTree::kErrorNoMoreItems;
    std::vector<plat::Guid> classes = Interfaces(*node);
    if (std::find(classes.begin(), classes.end(), interfaceClass) == classes.end()) return IDeviceTree::kErrorNoMoreItems;
    path = InterfacePath(*node, interfaceClass);
    detailSize = static_cast<uint32_t>(4 + 2 * (path.size() + 1));
    return 0;
}

uint32_t SimDeviceTree::GetLocationInformation(DEVINST devInst, std::u16string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    text.clear();
    const Node* node = FindPresent(devInst);
    if (node == nullptr) return IDeviceTree::kErrorInvalidData;
    std::u16string info = LocationInformation(*node);
    if (info.empty()) return IDeviceTree::kErrorInvalidData;
    if (2 * (info.size() + 1) > 260) return IDeviceTree::kErrorInsufficientBuffer;
    text = info;
    return 0;
}

uint32_t SimDeviceTree::ChangeState(DEVINST devInst, bool enable, bool& atParams) {
    std::function<void(DEVINST, bool)> hook;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        atParams = false;
        Node* node = Find(devInst);
        if (node == nullptr || !PresentLocked(*node)) {
            atParams = true;
            return IDeviceTree::kErrorNoMoreItems;
        }
        node->disabled = !enable;
        ++m_stateChanges;
        hook = m_stateHook;
    }
    if (hook) hook(devInst, enable);
    return 0;
}

uint32_t SimDeviceTree::CmGetDeviceId(DEVINST devInst, std::u16string& id, uint32_t bufferChars) {
    std::lock_guard<std::mutex> guard(m_lock);
    id.clear();
    const Node* node = FindPresent(devInst);
    if (node == nullptr) return IDeviceTree::kCrNoSuchDevnode;
    if (node->instanceId.size() >= bufferChars) return IDeviceTree::kCrBufferSmall;
    id = node->instanceId;
    return IDeviceTree::kCrSuccess;
}

uint32_t SimDeviceTree::CmGetParent(DEVINST devInst, DEVINST& out) {
    std::lock_guard<std::mutex> guard(m_lock);
    out = 0;
    const Node* node = FindPresent(devInst);
    if (node == nullptr || node->parent == 0) return IDeviceTree::kCrNoSuchDevnode;
    out = node->parent;
    return IDeviceTree::kCrSuccess;
}

uint32_t SimDeviceTree::CmGetChild(DEVINST devInst, DEVINST& out) {
    std::lock_guard<std::mutex> guard(m_lock);
    out = 0;
    const Node* node = FindPresent(devInst);
    if (node == nullptr || node->disabled) return IDeviceTree::kCrNoSuchDevnode;
    std::vector<const Node*> children = PresentChildren(devInst);
    if (children.empty()) return IDeviceTree::kCrNoSuchDevnode;
    out = children.front()->devInst;
    return IDeviceTree::kCrSuccess;
}

uint32_t SimDeviceTree::CmGetSibling(DEVINST devInst, DEVINST& out) {
    std::lock_guard<std::mutex> guard(m_lock);
    out = 0;
    const Node* node = FindPresent(devInst);
    if (node == nullptr) return IDeviceTree::kCrNoSuchDevnode;
    std::vector<const Node*> siblings = PresentChildren(node->parent);
    auto it = std::find(siblings.begin(), siblings.end(), node);
    if (it == siblings.end() || ++it == siblings.end()) return IDeviceTree::kCrNoSuchDevnode;
    out = (*it)->devInst;
    return IDeviceTree::kCrSuccess;
}

uint32_t SimDeviceTree::CmGetNodeStatus(DEVINST devInst, uint32_t& status, uint32_t& problem) {
    std::lock_guard<std::mutex> guard(m_lock);
    status = problem = 0;
    const Node* node = FindPresent(devInst);
    if (node == nullptr) return IDeviceTree::kCrNoSuchDevnode;
    problem = node->disabled ? kProblemDisabled : node->problem;
    status = problem != 0 ? IDeviceTree::kDnHasProblem | 0x01000000 : kDnStarted;
    return IDeviceTree::kCrSuccess;
}

uint32_t SimDeviceTree::CmGetProperty(DEVINST devInst, const plat::DevPropKey& key, uint32_t& type, uint8_t* buffer,
                                      uint32_t& size) {
    std::lock_guard<std::mutex> guard(m_lock);
    type = 0;
    const Node* node = FindPresent(devInst);
    if (node == nullptr) {
        size = 0;
        return IDeviceTree::kCrNoSuchDevnode;
    }
    std::vector<uint8_t> bytes;
    uint32_t valueType = IDeviceTree::kPropTypeStringList;
    std::vector<std::u16string> strings;
    if (key == plat::kDevPKeyHardwareIds) {
        strings = HardwareIds(*node);
    } else if (key == plat::kDevPKeyCompatibleIds) {
        strings = CompatibleIds(*node);
    } else if (key == plat::kDevPKeyLocationPaths) {
        strings = LocationPaths(*node);
    } else if (key == plat::kDevPKeyPowerData) {
        plat::PowerData power;
        power.mostRecentPowerState = node->powerState;
        bytes.resize(sizeof power);
        std::memcpy(bytes.data(), &power, sizeof power);
        valueType = IDeviceTree::kPropTypeBinary;
    }
    if (valueType == IDeviceTree::kPropTypeStringList && !strings.empty()) bytes = MultiSz(strings);
    auto over = node->overrides.find(key.pid);
    if (key.fmtid == plat::kDevPropSetDevice && over != node->overrides.end()) bytes = over->second;
    if (node->unreadable || bytes.empty()) {
        size = 0;
        return IDeviceTree::kCrNoSuchValue;
    }
    if (bytes.size() > size || buffer == nullptr) {
        size = static_cast<uint32_t>(bytes.size());
        return IDeviceTree::kCrBufferSmall;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    size = static_cast<uint32_t>(bytes.size());
    type = valueType;
    return IDeviceTree::kCrSuccess;
}

}  // namespace sim
