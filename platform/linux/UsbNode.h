#pragma once
// A node of the Linux USB tree as the device-tree seam presents it: a host controller (one per
// bus), the bus's root hub, or a device below it, with the names the configuration manager
// would give it on Windows. The names are built from the kernel's bus number and port path
// only, so this file needs no USB library.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DeviceTree.h"

namespace plat::linuxusb {

struct UsbNode {
    enum class Kind { HostController, RootHub, Device };
    Kind kind = Kind::Device;
    uint8_t bus = 0;
    uint8_t address = 0;         // the device address on its bus (changes at every enumeration)
    std::vector<uint8_t> ports;  // port numbers from the root hub down; empty above devices
    uint16_t vendorId = 0, productId = 0, bcdUsb = 0, bcdDevice = 0;
    uint8_t deviceClass = 0, deviceSubClass = 0, deviceProtocol = 0;
    bool superSpeed = false;  // runs at SuperSpeed or faster

    // Set by UsbNodeTable.
    DEVINST devInst = 0;
    DEVINST parent = 0;  // 0 for a host controller

    bool IsHub() const { return deviceClass == 0x09; }
};

// The kernel's name of the node: "1-3.2" for a device, "usb1" for a root hub, "" for a host
// controller (it has no node of its own among the USB devices).
std::string KernelName(const UsbNode& node);
// The usbfs node the device is opened by: "/dev/bus/usb/001/005" ("" for a host controller).
std::string DevicePath(const UsbNode& node);
// The device instance ID: "USB\VID_0A1B&PID_1234\1-3.2&0" for a device (the kernel name and a
// terminator, so that no instance ID is the beginning of another), "USB\ROOT_HUB20\1&0" or
// "USB\ROOT_HUB30\1&0" for a root hub, "USBHC\BUS_001" for a host controller.
std::u16string InstanceId(const UsbNode& node);
// Hardware IDs: "USB\VID_0A1B&PID_1234&REV_0102" and "USB\VID_0A1B&PID_1234" (upper-case
// hexadecimal); a root hub adds its own "USB\ROOT_HUB20" form; none for a host controller.
std::vector<std::u16string> HardwareIds(const UsbNode& node);
// Compatible IDs: "USB\Class_09&SubClass_00&Prot_02", "USB\Class_09&SubClass_00",
// "USB\Class_09"; a SuperSpeed hub lists "USB\USB30_HUB" first.
std::vector<std::u16string> CompatibleIds(const UsbNode& node);
// The location path: "USBBUS(1)#USBROOT(0)" for a root hub, one "#USB(port)" more for each
// port of the path ("USBBUS(1)#USBROOT(0)#USB(3)#USB(2)": level 2, port 2); none for a host
// controller.
std::u16string LocationPath(const UsbNode& node);
// The location information text "Port_#0002.Hub_#0003": the last port of the path and the
// address of the hub it belongs to (0 for a hub on the root hub's ports); empty for nodes
// without ports.
std::u16string LocationInformation(const UsbNode& node, uint8_t hubAddress);

// The nodes of one enumeration, with device instances that stay the same while a device stays
// attached and are never reused after it has gone (a device that comes back, even at the same
// port, is a new device instance, as a re-enumerated device is on Windows).
class UsbNodeTable {
public:
    // Replaces the nodes by `devices` (root hubs and devices; host controllers are added, one
    // per bus seen) and gives each its device instance and parent.
    void Update(std::vector<UsbNode> devices);
    const std::vector<UsbNode>& Nodes() const { return m_nodes; }
    // Forgets the device instance of `node` (same bus, port path and address): the device has
    // left, so the next Update gives it a new one even when it is back at the same address
    // before anyone enumerated in between.
    void Forget(const UsbNode& node);
    const UsbNode* Find(DEVINST devInst) const;

    // The node whose instance ID equals `id`, compared case-insensitively.
    const UsbNode* FindById(const std::u16string& id) const;

private:
    std::string Key(const UsbNode& node) const;

    std::vector<UsbNode> m_nodes;
    std::vector<std::pair<std::string, DEVINST>> m_instances;  // key -> device instance
    DEVINST m_next = 1;
};

}  // namespace plat::linuxusb
