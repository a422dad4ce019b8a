/*
 * Answers configuration-manager queries from the bus's node table. GetClassDevs refreshes the bus
 * and selects nodes by interface class. Every other query looks nodes up by device instance in the
 * table as last refreshed. Each node offers at most one interface per class, at index 0. Tree
 * walks follow parent links and table order. Properties are built on demand from UsbNode's ID and
 * location forms, with power state read from sysfs.
 */
#include "platform/linux/LinuxDeviceTree.h"

#include <cstring>

#include "platform/Handle.h"

namespace plat::linuxusb {
namespace {

// Status bits of a node that is present and started: driver loaded, started.
constexpr uint32_t kStatusStarted = 0x02 | 0x08;

// Packs the strings as little-endian UTF-16, each null-terminated, plus one closing null. For
// example, {"AB"} gives 41 00 42 00 00 00 00 00.
std::vector<uint8_t> MultiSz(const std::vector<std::u16string>& strings) {
    std::vector<uint8_t> bytes;
    auto put = [&](char16_t c) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    };
    for (const std::u16string& s : strings) {
        for (char16_t c : s) put(c);
        put(0);
    }
    put(0);
    return bytes;
}

// The power state of the power-data record: D0 unless the kernel reports the device
// suspended (D3) or on its way (D2, which the readers take as "not yet D0").
uint32_t PowerState(const SysfsPower& power, const UsbNode& node) {
    std::string status;
    // A runtime status that cannot be read is reported as D0, like an active device.
    if (power.ReadRuntimeStatus(KernelName(node), status) != 0) return 1;
    if (status == "suspended") return 4;
    if (status == "suspending" || status == "resuming") return 3;
    return 1;
}

}  // namespace

// A hub below a root hub offers both the device and the hub class. A root hub offers the hub class
// only, and a host controller only its own.
bool LinuxDeviceTree::HasInterface(const UsbNode& node, const Guid& interfaceClass) {
    switch (node.kind) {
        case UsbNode::Kind::HostController: return interfaceClass == kGuidDevInterfaceUsbHostController;
        case UsbNode::Kind::RootHub: return interfaceClass == kGuidDevInterfaceUsbHub;
        case UsbNode::Kind::Device:
            return interfaceClass == kGuidDevInterfaceUsbDevice || (node.IsHub() && interfaceClass == kGuidDevInterfaceUsbHub);
    }
    // Reached only for a kind value outside the enumeration.
    return false;
}

DeviceSet LinuxDeviceTree::GetClassDevs(const Guid& interfaceClass) {
    // Only this query refreshes. Device instances it returns are then looked up by the other
    // queries in this same table until the next refresh.
    m_bus.Refresh();
    DeviceSet set{true, 0, {}};
    for (const UsbNode& node : m_bus.Table().Nodes())
        if (HasInterface(node, interfaceClass)) set.devices.push_back(node.devInst);
    return set;
}

DeviceSet LinuxDeviceTree::GetDevsById(const std::u16string& instanceId) {
    // An empty ID is a failed set. An unknown ID gives a successful, empty set.
    if (instanceId.empty()) return {false, err::kInvalidParameter, {}};
    DeviceSet set{true, 0, {}};
    if (const UsbNode* node = m_bus.Table().FindById(instanceId)) set.devices.push_back(node->devInst);
    return set;
}

uint32_t LinuxDeviceTree::EnumInterface(DEVINST devInst, const Guid& interfaceClass, uint32_t index) {
    const UsbNode* node = Node(devInst);
    // Any index above 0 ends the enumeration.
    return node && index == 0 && HasInterface(*node, interfaceClass) ? 0 : kErrorNoMoreItems;
}

uint32_t LinuxDeviceTree::GetInterfacePath(DEVINST devInst, const Guid& interfaceClass, uint32_t index,
                                           std::u16string& path, uint32_t& detailSize) {
    path.clear();
    detailSize = 0;
    const UsbNode* node = Node(devInst);
    // A host controller has no usbfs node: its interface cannot be opened here.
    if (!node || index != 0 || !HasInterface(*node, interfaceClass) || node->kind == UsbNode::Kind::HostController)
        return kErrorNoMoreItems;
    const std::string text = DevicePath(*node);
    // Widens each byte to one char16_t, which keeps an ASCII node path intact.
    path.assign(text.begin(), text.end());
    // Four bytes plus the UTF-16 path and its terminator. For example, the 20-character
    // "/dev/bus/usb/001/005" gives 4 + 42 = 46.
    detailSize = static_cast<uint32_t>(4 + 2 * (path.size() + 1));
    return 0;
}

uint32_t LinuxDeviceTree::GetLocationInformation(DEVINST devInst, std::u16string& text) {
    text.clear();
    const UsbNode* node = Node(devInst);
    // A root hub has an empty port chain, so it has no location information.
    if (!node || node->ports.empty()) return kErrorInvalidData;
    const UsbNode* hub = Node(node->parent);
    // Hub address 0 stands for a parent that is a root hub or is not in the table.
    uint8_t hubAddress = hub && hub->kind == UsbNode::Kind::Device ? hub->address : 0;
    text = LocationInformation(*node, hubAddress);
    // The text and its terminator must fit 260 bytes: 129 characters fit exactly, 130 do not.
    if (2 * (text.size() + 1) > 260) {
        text.clear();
        return kErrorInsufficientBuffer;
    }
    return 0;
}

uint32_t LinuxDeviceTree::ChangeState(DEVINST, bool, bool& atParams) {
    atParams = true;
    return err::kNotSupported;
}

uint32_t LinuxDeviceTree::CmGetDeviceId(DEVINST devInst, std::u16string& id, uint32_t bufferChars) {
    id.clear();
    const UsbNode* node = Node(devInst);
    if (!node) return kCrNoSuchDevnode;
    std::u16string text = InstanceId(*node);
    // Room is needed for a terminator. With bufferChars 10, a 9-character ID fits and a
    // 10-character one returns kCrBufferSmall.
    if (text.size() >= bufferChars) return kCrBufferSmall;
    id = std::move(text);
    return kCrSuccess;
}

uint32_t LinuxDeviceTree::CmGetParent(DEVINST devInst, DEVINST& out) {
    const UsbNode* node = Node(devInst);
    // A parent missing from the table counts as none, so a root hub answers kCrNoSuchDevnode.
    out = node && Node(node->parent) ? node->parent : 0;
    return out ? kCrSuccess : kCrNoSuchDevnode;
}

uint32_t LinuxDeviceTree::CmGetChild(DEVINST devInst, DEVINST& out) {
    out = 0;
    if (!Node(devInst)) return kCrNoSuchDevnode;
    // The child returned is the first in table order; CmGetSibling walks on from it.
    for (const UsbNode& node : m_bus.Table().Nodes())
        if (node.parent == devInst) {
            out = node.devInst;
            return kCrSuccess;
        }
    return kCrNoSuchDevnode;
}

uint32_t LinuxDeviceTree::CmGetSibling(DEVINST devInst, DEVINST& out) {
    out = 0;
    const UsbNode* self = Node(devInst);
    if (!self || self->parent == 0) return kCrNoSuchDevnode;
    // Siblings are the later nodes in table order with the same parent. after turns true at this
    // node, so earlier siblings are never returned.
    bool after = false;
    for (const UsbNode& node : m_bus.Table().Nodes()) {
        if (node.devInst == devInst) {
            after = true;
        } else if (after && node.parent == self->parent) {
            out = node.devInst;
            return kCrSuccess;
        }
    }
    return kCrNoSuchDevnode;
}

uint32_t LinuxDeviceTree::CmGetNodeStatus(DEVINST devInst, uint32_t& status, uint32_t& problem) {
    status = problem = 0;
    if (!Node(devInst)) return kCrNoSuchDevnode;
    // Every node in the table reads as present and started with no problem code; no driver state
    // is read.
    status = kStatusStarted;
    return kCrSuccess;
}

uint32_t LinuxDeviceTree::CmGetProperty(DEVINST devInst, const DevPropKey& key, uint32_t& type, uint8_t* buffer,
                                        uint32_t& size) {
    // size carries the buffer's capacity in and the value's length out.
    const uint32_t capacity = size;
    type = 0;
    size = 0;
    const UsbNode* node = Node(devInst);
    if (!node) return kCrNoSuchDevnode;

    std::vector<uint8_t> value;
    uint32_t valueType = kPropTypeStringList;
    if (key == kDevPKeyHardwareIds) {
        std::vector<std::u16string> ids = HardwareIds(*node);
        if (!ids.empty()) value = MultiSz(ids);
    } else if (key == kDevPKeyCompatibleIds) {
        std::vector<std::u16string> ids = CompatibleIds(*node);
        if (!ids.empty()) value = MultiSz(ids);
    } else if (key == kDevPKeyLocationPaths) {
        std::u16string path = LocationPath(*node);
        if (!path.empty()) value = MultiSz({path});
    } else if (key == kDevPKeyPowerData && node->kind != UsbNode::Kind::HostController) {
        PowerData data;
        data.mostRecentPowerState = PowerState(m_power, *node);
        value.resize(sizeof data);
        std::memcpy(value.data(), &data, sizeof data);
        valueType = kPropTypeBinary;
    }
    // An empty ID list, an empty location path and any other key all read as no value.
    if (value.empty()) return kCrNoSuchValue;
    // A null or short buffer gets the needed size with type left 0, so callers can ask for the
    // size first.
    if (value.size() > capacity || !buffer) {
        size = static_cast<uint32_t>(value.size());
        return kCrBufferSmall;
    }
    std::memcpy(buffer, value.data(), value.size());
    type = valueType;
    size = static_cast<uint32_t>(value.size());
    return kCrSuccess;
}

}  // namespace plat::linuxusb
