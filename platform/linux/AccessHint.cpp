#include "platform/linux/AccessHint.h"

#include <cstdio>

namespace plat::linuxusb {
namespace {

std::string Remedy() {
    return std::string("Run updeck-cli as root, or install the udev rule ") + kUdevRuleName +
           " that comes with Updeck (copy it to /etc/udev/rules.d/, run \"udevadm control --reload\" and "
           "\"udevadm trigger\" as root, then log in again or replug the monitor's USB cable).\n";
}

std::string UsbId(uint16_t vendorId, uint16_t productId) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vendorId, productId);
    return text;
}

}  // namespace

std::string NodeAccessHint(const std::string& nodePath, uint16_t vendorId, uint16_t productId) {
    return "No permission to open the hub's device node " + nodePath + " (USB ID " + UsbId(vendorId, productId) +
           "). " + Remedy();
}

std::string PowerAccessHint(const std::string& controlPath, uint16_t vendorId, uint16_t productId) {
    return "No permission to switch the hub's power saving off at " + controlPath + " (USB ID " +
           UsbId(vendorId, productId) + "). " + Remedy();
}

}  // namespace plat::linuxusb
