/*
 * Stands in for the bus listing so tests can script what the device tree and WMI seams see. A test
 * hands nodes to Set, which passes them to the UsbNodeTable, and the seams read them back through
 * Table(). Refresh only counts its calls, so a test can check that each enumeration lists the bus
 * again. RootHub and Hub fill in the fields that naming and filtering read.
 */
#pragma once
// A USB bus whose devices a test sets: what libusb would have listed.
#include <vector>

#include "platform/linux/UsbBus.h"

namespace linuxtest {

using plat::linuxusb::UsbNode;

class FixedBus final : public plat::linuxusb::IUsbBus {
public:
    void Refresh() override { ++refreshes; }
    const plat::linuxusb::UsbNodeTable& Table() const override { return table; }
    // Update keeps the device instance of a node that is listed again, which the tree tests rely
    // on; it does not simply replace the table.
    void Set(std::vector<UsbNode> nodes) { table.Update(std::move(nodes)); }

    plat::linuxusb::UsbNodeTable table;
    int refreshes = 0;
};

inline UsbNode RootHub(uint8_t bus, bool superSpeed = false) {
    UsbNode node;
    node.kind = UsbNode::Kind::RootHub;
    node.bus = bus;
    node.address = 1;
    node.vendorId = 0x1D6B;
    node.productId = superSpeed ? 3 : 2;
    node.deviceClass = 0x09;
    node.superSpeed = superSpeed;
    return node;
}

inline UsbNode Hub(uint8_t bus, std::vector<uint8_t> ports, uint8_t address, uint16_t vid = 0x0A1B,
                   uint16_t pid = 0x1234, bool superSpeed = false) {
    UsbNode node;
    node.bus = bus;
    node.ports = std::move(ports);
    node.address = address;
    node.vendorId = vid;
    node.productId = pid;
    // bcdUsb is the USB version in BCD, so a super-speed hub reports 3.2 and any other hub 2.1.
    node.bcdUsb = superSpeed ? 0x0320 : 0x0210;
    node.bcdDevice = 0x0102;
    node.deviceClass = 0x09;
    node.deviceProtocol = superSpeed ? 3 : 2;
    node.superSpeed = superSpeed;
    return node;
}

}  // namespace linuxtest
