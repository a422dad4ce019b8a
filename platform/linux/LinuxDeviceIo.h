#pragma once
// The device I/O seam on Linux. Two kinds of names open:
// - the proxy driver's control device "\\.\VxsUpx": a ProxyChannel, available whenever libusb
//   has started (the kernel's usbfs is the channel; nothing is installed);
// - a hub's usbfs node "/dev/bus/usb/BBB/DDD" (the device tree's interface path): a libusb
//   device handle, used only for control transfers on endpoint 0.
// Anything else (the hub service's pipe) does not exist here: err::kFileNotFound.
#include <map>
#include <memory>

#include "platform/DeviceIo.h"
#include "platform/linux/LibusbBus.h"
#include "platform/linux/ProxyChannel.h"

namespace plat::linuxusb {

class LinuxDeviceIo final : public IDeviceIo, private IControlPipe {
public:
    explicit LinuxDeviceIo(LibusbBus& bus) : m_bus(bus) {}
    ~LinuxDeviceIo() override;

    uint32_t Open(const std::u16string& path, uint32_t flags, Handle& out) override;
    // Requests of the control device only; any other handle answers err::kInvalidHandle.
    uint32_t Control(Handle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t& returned) override;
    // Nothing opened here takes writes: err::kInvalidHandle.
    uint32_t Write(Handle h, const void* data, uint32_t size, uint32_t& written) override;
    void Close(Handle h) override;

private:
    bool IsDevice(Handle file) const override { return m_devices.count(file) != 0; }
    int ControlTransfer(Handle file, const SetupPacket& setup, uint8_t* data, uint32_t timeoutMs) override;
    Handle NextHandle();

    LibusbBus& m_bus;
    std::map<Handle, std::unique_ptr<ProxyChannel>> m_channels;
    std::map<Handle, libusb_device_handle*> m_devices;
    Handle m_next = 0x100;
};

}  // namespace plat::linuxusb
