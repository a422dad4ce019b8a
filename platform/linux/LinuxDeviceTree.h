#pragma once
// The device-tree seam on Linux: the USB devices of the bus (IUsbBus) presented as device
// instances of a configuration manager. Host controllers expose the host-controller interface
// class; root hubs and hubs the hub class; every device below a root hub the USB-device class.
// Interface paths are the usbfs nodes ("/dev/bus/usb/001/005"). Hardware IDs, compatible IDs,
// location paths and location information take the forms of UsbNode.h, so Level and Port of
// the settings count ports as on Windows; the power-data property reports D0 for an active
// device and D3 for a suspended one (sysfs runtime_status).
#include "platform/DeviceTree.h"
#include "platform/linux/SysfsPower.h"
#include "platform/linux/UsbBus.h"

namespace plat::linuxusb {

class LinuxDeviceTree final : public IDeviceTree {
public:
    LinuxDeviceTree(IUsbBus& bus, const SysfsPower& power) : m_bus(bus), m_power(power) {}

    // Refreshes the bus first: each enumeration sees the devices present now.
    DeviceSet GetClassDevs(const Guid& interfaceClass) override;
    DeviceSet GetDevsById(const std::u16string& instanceId) override;
    uint32_t EnumInterface(DEVINST devInst, const Guid& interfaceClass, uint32_t index) override;
    uint32_t GetInterfacePath(DEVINST devInst, const Guid& interfaceClass, uint32_t index, std::u16string& path,
                              uint32_t& detailSize) override;
    uint32_t GetLocationInformation(DEVINST devInst, std::u16string& text) override;
    // Linux has no disable/enable of a USB device through this seam: err::kNotSupported.
    uint32_t ChangeState(DEVINST devInst, bool enable, bool& atParams) override;
    uint32_t CmGetDeviceId(DEVINST devInst, std::u16string& id, uint32_t bufferChars) override;
    uint32_t CmGetParent(DEVINST devInst, DEVINST& out) override;
    uint32_t CmGetChild(DEVINST devInst, DEVINST& out) override;
    uint32_t CmGetSibling(DEVINST devInst, DEVINST& out) override;
    uint32_t CmGetNodeStatus(DEVINST devInst, uint32_t& status, uint32_t& problem) override;
    uint32_t CmGetProperty(DEVINST devInst, const DevPropKey& key, uint32_t& type, uint8_t* buffer,
                           uint32_t& size) override;

private:
    static bool HasInterface(const UsbNode& node, const Guid& interfaceClass);
    const UsbNode* Node(DEVINST devInst) const { return m_bus.Table().Find(devInst); }

    IUsbBus& m_bus;
    const SysfsPower& m_power;
};

}  // namespace plat::linuxusb
