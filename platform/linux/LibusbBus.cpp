/*
 * Tracks the USB bus through one libusb context. Start brings the context up once, with a hot-plug
 * callback where libusb supports one. Refresh first drains the hot-plug events already queued,
 * without blocking, then lists the devices, turns each into a UsbNode with Describe and hands the
 * list to the node table. A removal event makes the table forget that device before the next list
 * is read. OpenDevice turns a usbfs node path back into bus and address, finds that device in a
 * fresh list, opens it and maps libusb failures to err codes. Refresh and OpenDevice call Start
 * themselves, so callers need no set order.
 */
#include "platform/linux/LibusbBus.h"

#include <libusb.h>

#include <cstdio>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Handle.h"
#include "platform/linux/AccessHint.h"

namespace plat::linuxusb {
namespace {

// Tag for this file's diagnostics, except the open failures, which OpenDevice logs under the Open
// seam's name.
constexpr char kPlace[] = "LibusbBus";


// "/dev/bus/usb/001/005" -> bus 1, address 5.
bool ParseNodePath(const std::string& path, uint8_t& bus, uint8_t& address) {
    unsigned b = 0, a = 0;
    char tail = 0;
    // sscanf returns 2 only when both numbers parse and nothing follows them, because any trailing
    // character fills tail and makes the count 3. For example, "/dev/bus/usb/001/005" gives b 1
    // and a 5.
    if (std::sscanf(path.c_str(), "/dev/bus/usb/%3u/%3u%c", &b, &a, &tail) != 2) return false;
    // The length of 20 admits only the three-digit form, so "/dev/bus/usb/1/5" scans but is
    // refused. Only buses 1 to 255 and addresses 1 to 127 pass.
    if (path.size() != 20 || b == 0 || b > 255 || a == 0 || a > 127) return false;
    bus = static_cast<uint8_t>(b);
    address = static_cast<uint8_t>(a);
    return true;
}

bool Describe(libusb_device* device, UsbNode& node);

// self is the LibusbBus that Start passed at registration. Each arrival or departure is forwarded
// as a flag plus the device.
int LIBUSB_CALL HotplugCallback(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self) {
    static_cast<LibusbBus*>(self)->HotplugEvent(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, device);
    return 0;  // stay registered
}

// Returns false when the descriptor or the port chain cannot be read, and node is then left
// untouched, because nothing is assigned before both reads succeed.
bool Describe(libusb_device* device, UsbNode& node) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != 0) return false;
    uint8_t ports[8] = {};
    // A chain longer than the eight slots makes libusb return a negative code, which is treated as
    // unreadable.
    int count = libusb_get_port_numbers(device, ports, sizeof ports);
    if (count < 0) return false;
    // An empty port chain marks a root hub. This function never yields HostController.
    node.kind = count == 0 ? UsbNode::Kind::RootHub : UsbNode::Kind::Device;
    node.bus = libusb_get_bus_number(device);
    node.address = libusb_get_device_address(device);
    node.ports.assign(ports, ports + count);
    node.vendorId = descriptor.idVendor;
    node.productId = descriptor.idProduct;
    node.bcdUsb = descriptor.bcdUSB;
    node.bcdDevice = descriptor.bcdDevice;
    node.deviceClass = descriptor.bDeviceClass;
    node.deviceSubClass = descriptor.bDeviceSubClass;
    node.deviceProtocol = descriptor.bDeviceProtocol;
    // A SuperSpeed hub says so by its link speed or, where the speed is unknown, by its
    // protocol (3: the SuperSpeed hub of a USB 3 hub).
    node.superSpeed = libusb_get_device_speed(device) >= LIBUSB_SPEED_SUPER ||
                      (node.IsHub() && descriptor.bDeviceProtocol == 3);
    return true;
}

}  // namespace

LibusbBus::~LibusbBus() {
    // With no context there is nothing to release. The callback is deregistered before the context
    // it belongs to is freed.
    if (!m_context) return;
    if (m_hotplug) libusb_hotplug_deregister_callback(m_context, m_hotplugHandle);
    libusb_exit(m_context);
}

bool LibusbBus::Start() {
    // libusb_init runs once. A failed first attempt is never retried, so the "cannot start"
    // diagnostic appears at most once.
    if (m_tried) return m_started;
    m_tried = true;
    int result = libusb_init(&m_context);
    if (result != 0) {
        m_context = nullptr;
        Diagnose(3, kPlace, "libusb cannot start on this system (%s): no USB device can be reached\n",
                 libusb_error_name(result));
        return false;
    }
    // Without hot-plug support m_hotplug stays false, PumpEvents does nothing and each Refresh
    // relies on the device list alone.
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        libusb_hotplug_callback_handle handle = 0;
        const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        m_hotplug = libusb_hotplug_register_callback(m_context, static_cast<libusb_hotplug_event>(events),
                                                     LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY,
                                                     LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                                     HotplugCallback, this, &handle) == LIBUSB_SUCCESS;
        // Kept even when registration failed; the destructor uses it only when m_hotplug is true.
        m_hotplugHandle = handle;
    }
    const libusb_version* version = libusb_get_version();
    Diagnose(0, kPlace, "libusb %u.%u.%u started, hot-plug events %s\n", version->major, version->minor, version->micro,
             m_hotplug ? "on" : "off (every enumeration lists the bus)");
    m_started = true;
    return true;
}

void LibusbBus::HotplugEvent(bool arrived, libusb_device* device) {
    const uint64_t now = Clock().NowMs();
    UsbNode node;
    // A device whose descriptor or port chain cannot be read is ignored: it is neither forgotten
    // nor logged.
    const bool known = device && Describe(device, node);
    if (!known) return;
    // Only removals change the table. An arrival is just logged and enters the table with the next
    // Refresh's list.
    if (!arrived) m_table.Forget(node);
    // The clock-seam time (steady milliseconds) says when the plug-in noticed the event.
    Diagnose(0, kPlace, "USB device %s: %s (%04x:%04x, address %u) at %llu ms\n", arrived ? "arrived" : "left",
             KernelName(node).c_str(), node.vendorId, node.productId, node.address,
             static_cast<unsigned long long>(now));
}

void LibusbBus::PumpEvents() {
    if (!m_hotplug) return;
    // A zero timeout handles only events already queued and returns at once, so Refresh never
    // waits on the bus.
    timeval none{0, 0};
    libusb_handle_events_timeout_completed(m_context, &none, nullptr);
}

void LibusbBus::Refresh() {
    if (!Start()) {
        // With libusb unavailable the table is emptied, so queries see no devices rather than
        // stale ones.
        m_table.Update({});
        return;
    }
    PumpEvents();
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(m_context, &list);
    if (count < 0) {
        Diagnose(1, kPlace, "libusb_get_device_list failed (%s)\n", libusb_error_name(static_cast<int>(count)));
        return;  // the previous enumeration stands
    }
    std::vector<UsbNode> nodes;
    for (ssize_t i = 0; i < count; ++i) {
        UsbNode node;
        // Devices that Describe cannot read are left out of this enumeration.
        if (Describe(list[i], node)) nodes.push_back(std::move(node));
    }
    // The 1 releases the list's reference to each device as the list is freed.
    libusb_free_device_list(list, 1);
    // Said once each time the bus turns empty, not at every poll of a wait.
    if (nodes.empty() && !m_reportedEmpty)
        Diagnose(1, kPlace, "No USB device is present: this system shows no USB bus (no USB support in the kernel, "
                            "or no access to /dev/bus/usb and /sys/bus/usb)\n");
    // Any non-empty list clears the flag, so a bus that empties again is reported again.
    m_reportedEmpty = nodes.empty();
    m_table.Update(std::move(nodes));
}

uint32_t LibusbBus::OpenDevice(const std::string& nodePath, libusb_device_handle*& handle) {
    handle = nullptr;
    uint8_t bus = 0, address = 0;
    // A malformed path and an unstarted libusb both answer kFileNotFound, as an absent device
    // does.
    if (!ParseNodePath(nodePath, bus, address) || !Start()) return err::kFileNotFound;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(m_context, &list);
    if (count < 0) return err::kFileNotFound;
    libusb_device* device = nullptr;
    // Bus and address name one device, so the first match ends the search.
    for (ssize_t i = 0; i < count && !device; ++i)
        if (libusb_get_bus_number(list[i]) == bus && libusb_get_device_address(list[i]) == address) device = list[i];
    uint32_t error = err::kFileNotFound;
    if (device) {
        int result = libusb_open(device, &handle);
        if (result == 0) {
            error = 0;
        } else {
            handle = nullptr;
            libusb_device_descriptor descriptor{};
            // Read only for the vendor and product IDs shown in the access hint.
            libusb_get_device_descriptor(device, &descriptor);
            switch (result) {
                case LIBUSB_ERROR_ACCESS:
                    Diagnose(3, "LinuxDeviceIo::Open", "%s",
                             NodeAccessHint(nodePath, descriptor.idVendor, descriptor.idProduct).c_str());
                    error = err::kAccessDenied;
                    break;
                case LIBUSB_ERROR_NO_DEVICE:
                // A device that left between the list and the open counts as not found.
                case LIBUSB_ERROR_NOT_FOUND: error = err::kFileNotFound; break;
                default:
                    Diagnose(3, "LinuxDeviceIo::Open", "libusb_open of %s failed (%s)\n", nodePath.c_str(),
                             libusb_error_name(result));
                    error = err::kGenFailure;
                    break;
            }
        }
    }
    libusb_free_device_list(list, 1);  // an opened device keeps its own reference
    return error;
}

void LibusbBus::CloseDevice(libusb_device_handle* handle) {
    if (handle) libusb_close(handle);
}

}  // namespace plat::linuxusb
