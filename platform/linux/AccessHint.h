#pragma once
// The texts that tell a user how to get access to a hub this process may not use: its usbfs
// node (opening it for the hub's requests) or its sysfs power switch.
#include <cstdint>
#include <string>

namespace plat::linuxusb {

// The udev rule shipped with Updeck, which gives the logged-in user the hub's node and keeps
// the hub's power switch at "on".
inline constexpr char kUdevRuleName[] = "70-updeck-hub.rules";

// "No permission to open ... (USB ID 0a1b:1234) ...: run as root, or install the udev rule ...",
// one line ending in a line feed.
std::string NodeAccessHint(const std::string& nodePath, uint16_t vendorId, uint16_t productId);
std::string PowerAccessHint(const std::string& controlPath, uint16_t vendorId, uint16_t productId);

}  // namespace plat::linuxusb
