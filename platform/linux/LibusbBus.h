#pragma once
// The USB bus through libusb-1.0: one libusb context for the module, started on first use.
// Every Refresh first handles the hot-plug events that udev has delivered (arrivals and
// removals, without waiting), then lists the devices, so a poll of the device tree sees a hub
// that has left or come back at once. Devices are opened by their usbfs node for control
// transfers on endpoint 0 only: no interface is claimed and the kernel's hub driver stays
// bound. Everything runs on the plug-in's thread; libusb's own event thread only queues.
#include <cstdint>
#include <string>

#include "platform/linux/UsbBus.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

namespace plat::linuxusb {

class LibusbBus final : public IUsbBus {
public:
    LibusbBus() = default;
    ~LibusbBus() override;
    LibusbBus(const LibusbBus&) = delete;
    LibusbBus& operator=(const LibusbBus&) = delete;

    // Starts libusb and its hot-plug notification once; false when libusb cannot start here
    // (reported once). Later calls answer the first outcome.
    bool Start();
    void Refresh() override;
    const UsbNodeTable& Table() const override { return m_table; }

    // Opens the device whose usbfs node is `nodePath` ("/dev/bus/usb/001/005"): 0 and the
    // handle, err::kFileNotFound when no such device is present, err::kAccessDenied when this
    // process may not open it (reported with the way to get access), else err::kGenFailure.
    uint32_t OpenDevice(const std::string& nodePath, libusb_device_handle*& handle);
    static void CloseDevice(libusb_device_handle* handle);

    // One hot-plug event of `device`, called from libusb's callback while PumpEvents runs: a
    // device that has left loses its device instance, even if it is back before the list is
    // read (a quick reset). Each event is logged with the clock-seam time it was noticed at.
    void HotplugEvent(bool arrived, libusb_device* device);

private:
    void PumpEvents();

    libusb_context* m_context = nullptr;
    bool m_started = false;
    bool m_tried = false;
    bool m_hotplug = false;
    bool m_reportedEmpty = false;
    int m_hotplugHandle = 0;
    UsbNodeTable m_table;
};

}  // namespace plat::linuxusb
