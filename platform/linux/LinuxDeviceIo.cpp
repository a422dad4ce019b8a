/*
 * Opens two kinds of object under one handle space. The control device yields a ProxyChannel that
 * sends its transfers back through this object as its IControlPipe. A usbfs node yields a libusb
 * device handle from LibusbBus. Control reaches channels only, and ControlTransfer reaches device
 * handles only. Closing a device tells every open channel.
 */
#include "platform/linux/LinuxDeviceIo.h"

#include <libusb.h>

#include "platform/Text.h"

namespace plat::linuxusb {
namespace {

// The proxy driver's control device; on Linux the kernel's usbfs stands in for the driver.
const std::u16string kControlDevice = u"\\\\.\\VxsUpx";
const std::string kUsbfsPrefix = "/dev/bus/usb/";

}  // namespace

LinuxDeviceIo::~LinuxDeviceIo() {
    for (auto& device : m_devices) LibusbBus::CloseDevice(device.second);
}

Handle LinuxDeviceIo::NextHandle() {
    Handle h = m_next;
    // Channels and devices draw from this one counter, so no handle names both: 0x100, then 0x104,
    // then 0x108.
    m_next += 4;
    return h;
}

uint32_t LinuxDeviceIo::Open(const std::u16string& path, uint32_t, Handle& out) {
    out = kInvalidHandle;
    if (path == kControlDevice) {
        if (!m_bus.Start()) return err::kFileNotFound;
        out = NextHandle();
        m_channels[out] = std::make_unique<ProxyChannel>(static_cast<IControlPipe&>(*this));
        return 0;
    }
    const std::string node = Utf16ToAnsi(path);
    // Paths outside /dev/bus/usb/ are refused before libusb is touched.
    if (node.compare(0, kUsbfsPrefix.size(), kUsbfsPrefix) != 0) return err::kFileNotFound;
    libusb_device_handle* handle = nullptr;
    if (uint32_t error = m_bus.OpenDevice(node, handle)) return error;
    out = NextHandle();
    m_devices[out] = handle;
    return 0;
}

uint32_t LinuxDeviceIo::Control(Handle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                                uint32_t& returned) {
    returned = 0;
    auto it = m_channels.find(h);
    if (it == m_channels.end()) return err::kInvalidHandle;
    return it->second->Control(code, in, inSize, out, outSize, returned);
}

uint32_t LinuxDeviceIo::Write(Handle, const void*, uint32_t, uint32_t& written) {
    written = 0;
    return err::kInvalidHandle;
}

void LinuxDeviceIo::Close(Handle h) {
    // A channel closes just by being destroyed. Only a device handle reaches the libusb close and
    // the channel notices.
    if (m_channels.erase(h)) return;
    auto it = m_devices.find(h);
    if (it == m_devices.end()) return;
    LibusbBus::CloseDevice(it->second);
    m_devices.erase(it);
    for (auto& channel : m_channels) channel.second->DeviceClosed(h);
}

int LinuxDeviceIo::ControlTransfer(Handle file, const SetupPacket& setup, uint8_t* data, uint32_t timeoutMs) {
    auto it = m_devices.find(file);
    // An unknown handle answers like a departed device. Otherwise libusb's result is returned:
    // bytes moved, or a negative libusb error.
    if (it == m_devices.end()) return LIBUSB_ERROR_NO_DEVICE;
    return libusb_control_transfer(it->second, setup.requestType, setup.request, setup.value, setup.index, data,
                                   setup.length, timeoutMs);
}

}  // namespace plat::linuxusb
