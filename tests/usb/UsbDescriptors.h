#pragma once
// The descriptors of the hubs the testbed presents, in the form the kernel keeps them in a USB
// device's sysfs folder: "descriptors" holds the device descriptor followed by the raw
// configuration descriptor, and the standard GET_DESCRIPTOR requests of a hub that does not
// model them itself are answered from the same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace usbtest {

struct HubIdentity {
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint16_t bcdDevice = 0x0100;
    uint16_t bcdUsb = 0x0210;
    uint8_t protocol = 1;  // 0: root hub (full/high speed), 1: single TT, 2: multiple TTs
};

// The 18-byte device descriptor of a hub (class 09, one configuration, 64-byte endpoint 0).
std::vector<uint8_t> HubDeviceDescriptor(const HubIdentity& id);
// A hub's configuration: one interface of class 09 with its status-change interrupt
// endpoint 0x81; a multiple-TT hub has a second alternate setting with protocol 2.
std::vector<uint8_t> HubConfigDescriptor(uint8_t protocol);
// The sysfs "descriptors" attribute: device descriptor, then configuration descriptor.
std::vector<uint8_t> SysfsDescriptors(const HubIdentity& id);
// Lower-case hexadecimal digits of `bytes`, two per byte, nothing between them.
std::string HexBytes(const std::vector<uint8_t>& bytes);

}  // namespace usbtest
