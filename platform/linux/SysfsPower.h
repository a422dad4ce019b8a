#pragma once
// The runtime power management of a USB device in sysfs: "<root>/bus/usb/devices/<name>/power/
// control" ("auto": the kernel may suspend the device when idle; "on": it stays active) and
// ".../power/runtime_status" ("active", "suspended", ...). The root is "/sys" unless a test
// gives another folder. Results are 0 or a system error code (err:: values).
#include <cstdint>
#include <string>

namespace plat::linuxusb {

class SysfsPower {
public:
    static constexpr char kAuto[] = "auto";
    static constexpr char kOn[] = "on";

    explicit SysfsPower(std::string root = "/sys") : m_root(std::move(root)) {}

    // The value of power/control of the device `kernelName` ("1-3.2"), without the line end.
    uint32_t ReadControl(const std::string& kernelName, std::string& value) const;
    // Writes `value` ("on" or "auto") to power/control.
    uint32_t WriteControl(const std::string& kernelName, const std::string& value) const;
    // The value of power/runtime_status.
    uint32_t ReadRuntimeStatus(const std::string& kernelName, std::string& value) const;
    // Whether the device `kernelName` has its folder in sysfs (it is present).
    bool HasDevice(const std::string& kernelName) const;
    // The file power/control of the device, for messages.
    std::string ControlPath(const std::string& kernelName) const;

private:
    std::string PowerFile(const std::string& kernelName, const char* leaf) const;
    uint32_t Read(const std::string& path, std::string& value) const;

    std::string m_root;
};

}  // namespace plat::linuxusb
