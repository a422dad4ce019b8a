#pragma once
// The WMI seam on Linux, for the one class the plug-in uses: each USB device of the current
// enumeration that is present in sysfs is an MSPower_DeviceEnable instance named by its device
// instance ID and "_0"; "Enable" is true when power/control is "auto" (the kernel may suspend
// the device) and false when it is "on" or when the device has no power/control (a kernel
// without runtime power management never suspends it). Writing "Enable" writes power/control
// ("on" for false, "auto" for true); a value that is already in place is not written again,
// so a process without write permission works with a hub whose udev rule keeps it "on". COM
// and security steps succeed and do nothing. Results are HRESULTs as on Windows: a write this
// process may not make answers hr::kWbemAccessDenied (reported with the way to get access), a
// device that has gone hr::kWbemNotFound.
#include "platform/Wmi.h"
#include "platform/linux/SysfsPower.h"
#include "platform/linux/UsbBus.h"

namespace plat::linuxusb {

class LinuxWmi final : public IWmi {
public:
    LinuxWmi(IUsbBus& bus, const SysfsPower& power) : m_bus(bus), m_power(power) {}

    int32_t ComInitialize() override { return hr::kOk; }
    void ComUninitialize() override {}
    int32_t InitializeSecurity() override { return hr::kOk; }
    int32_t CreateLocator(std::unique_ptr<IWmiLocator>& locator) override;

private:
    IUsbBus& m_bus;
    const SysfsPower& m_power;
};

}  // namespace plat::linuxusb
