// The testbed seen through the real libusb: enumeration from sysfs, port paths, vendor
// requests answered by the emulated hub, failures as usbfs reports them, and the hub's leave
// and return seen by libusb's hot-plug events.
#include <gtest/gtest.h>
#include <libusb.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "sim/hub/HubFault.h"
#include "tests/usb/HubTestbed.h"

namespace {

using namespace std::chrono_literals;
using usbtest::HubTestbed;
using usbtest::HubTestbedOptions;

// These are the hub options shared by the tests. Vendor 0x0A1B with product IDs 0x1234 (flash) and
// 0x1233 (ROM) is what FindHub and the hot-plug filter match. Faults are parsed only when a fault
// text is given.
HubTestbedOptions Options(std::vector<int> ports = {1}, const std::string& faults = "") {
    HubTestbedOptions options;
    options.hub.vid = 0x0A1B;
    options.hub.pid = 0x1234;
    options.hub.romPid = 0x1233;
    options.hub.version = 0x0102;
    options.ports = std::move(ports);
    if (!faults.empty()) sim::ParseHubFaults(faults, options.hub.faults);
    return options;
}

// A testbed and a libusb context on it (libusb must start after the testbed exists).
class Scene {
public:
    explicit Scene(HubTestbedOptions options) : testbed(std::move(options)) {}
    // libusb is closed and exited here, before the testbed member is destroyed and stops its bus
    // thread.
    ~Scene() {
        if (handle) libusb_close(handle);
        if (context) libusb_exit(context);
    }
    // On failure, error holds the testbed's reason; a libusb_init failure leaves error empty.
    bool Start() {
        if (!testbed.Start(error)) return false;
        return libusb_init(&context) == 0;
    }
    // Returns a referenced device that the caller must unref, or null. When several devices match,
    // the last one in the list wins.
    libusb_device* FindHub(uint16_t pid) {
        libusb_device** list = nullptr;
        ssize_t count = libusb_get_device_list(context, &list);
        libusb_device* found = nullptr;
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor desc{};
            libusb_get_device_descriptor(list[i], &desc);
            if (desc.idVendor == 0x0A1B && desc.idProduct == pid) found = libusb_ref_device(list[i]);
        }
        libusb_free_device_list(list, 1);
        return found;
    }
    // handle is kept for later requests and closed by the destructor, unless a test closes it and
    // sets it to null.
    bool OpenHub(uint16_t pid = 0x1234) {
        libusb_device* device = FindHub(pid);
        if (!device) return false;
        int result = libusb_open(device, &handle);
        libusb_unref_device(device);
        return result == 0;
    }
    // The vector's size becomes wLength. The result is the byte count, or a negative libusb error
    // once the time-out (5 s by default) or a failure ends the transfer.
    int Vendor(uint8_t type, uint8_t request, uint16_t value, uint16_t index, std::vector<uint8_t>& data,
               unsigned timeoutMs = 5000) {
        return libusb_control_transfer(handle, type, request, value, index, data.data(),
                                       static_cast<uint16_t>(data.size()), timeoutMs);
    }
    // A 20-byte vendor read; the tests look at bytes 10, 11 and 15 of it.
    int Status(std::vector<uint8_t>& status) {
        status.assign(20, 0);
        return Vendor(0xC0, 0x09, 0, 0, status);
    }
    // Runs libusb's event handling in 10 ms slices for the whole span, so hot-plug callbacks are
    // delivered on this thread.
    void Pump(std::chrono::milliseconds span) {
        auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            timeval tv{0, 10000};
            libusb_handle_events_timeout_completed(context, &tv, nullptr);
        }
    }

    HubTestbed testbed;
    std::string error;
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
};

// The test is skipped rather than failed when umockdev cannot present the devices, for instance
// outside umockdev-wrapper.
#define START_SCENE(scene)                                                              \
    do {                                                                                \
        if (!(scene).Start()) GTEST_SKIP() << "umockdev cannot present the hub: " << (scene).error; \
    } while (0)

TEST(TestbedLibusbTest, EnumeratesTheHubWithItsDescriptorAndPortPath) {
    struct Case {
        std::vector<int> ports;
        std::string sysfsName;
    };
    // Three port paths, putting the emulated hub at tiers 1, 2 and 3.
    for (const Case& c : std::vector<Case>{{{1}, "1-1"}, {{3, 2}, "1-3.2"}, {{2, 4, 7}, "1-2.4.7"}}) {
        SCOPED_TRACE(c.sysfsName);
        Scene scene(Options(c.ports));
        START_SCENE(scene);
        EXPECT_EQ(scene.testbed.SysfsName(), c.sysfsName);
        libusb_device* hub = scene.FindHub(0x1234);
        ASSERT_NE(hub, nullptr);
        libusb_device_descriptor desc{};
        ASSERT_EQ(libusb_get_device_descriptor(hub, &desc), 0);
        EXPECT_EQ(desc.bDeviceClass, LIBUSB_CLASS_HUB);
        EXPECT_EQ(desc.bcdUSB, 0x0210);
        EXPECT_EQ(desc.bcdDevice, 0x0100);
        EXPECT_EQ(libusb_get_bus_number(hub), 1);
        EXPECT_EQ(libusb_get_device_speed(hub), LIBUSB_SPEED_HIGH);
        uint8_t ports[8] = {};
        int depth = libusb_get_port_numbers(hub, ports, 8);
        ASSERT_EQ(depth, static_cast<int>(c.ports.size()));
        EXPECT_EQ(std::vector<int>(ports, ports + depth), c.ports);
        // Every hub on the way is there, up to the root hub.
        libusb_device* parent = libusb_get_parent(hub);
        // Example: ports {2, 4, 7} puts two plain hubs above the emulated one; this loop checks
        // them, and the root hub is checked after it.
        for (size_t tier = c.ports.size(); tier > 1; --tier) {
            ASSERT_NE(parent, nullptr);
            libusb_get_device_descriptor(parent, &desc);
            EXPECT_EQ(desc.idVendor, 0x1D50);
            parent = libusb_get_parent(parent);
        }
        ASSERT_NE(parent, nullptr);
        libusb_get_device_descriptor(parent, &desc);
        EXPECT_EQ(desc.idVendor, 0x1D6B);
        EXPECT_EQ(libusb_get_parent(parent), nullptr);
        libusb_config_descriptor* config = nullptr;
        ASSERT_EQ(libusb_get_active_config_descriptor(hub, &config), 0);
        EXPECT_EQ(config->interface[0].altsetting[0].bInterfaceClass, LIBUSB_CLASS_HUB);
        EXPECT_EQ(config->interface[0].num_altsetting, 2);  // multiple TTs
        libusb_free_config_descriptor(config);
        libusb_unref_device(hub);
    }
}

TEST(TestbedLibusbTest, VendorRequestsReachTheEmulatedHub) {
    Scene scene(Options());
    START_SCENE(scene);
    ASSERT_TRUE(scene.OpenHub());
    std::vector<uint8_t> none;
    // The mode request needs the maker's vendor ID; anything else stalls.
    EXPECT_EQ(scene.Vendor(0x40, 0x02, 1, 0x1234, none), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(scene.Vendor(0x40, 0x02, 1, sim::kDefaultMakerVendorId, none), 0);
    std::vector<uint8_t> status;
    ASSERT_EQ(scene.Status(status), 20);
    EXPECT_EQ(status[10], 0x01);
    EXPECT_EQ(status[11], 0x02);
    EXPECT_EQ(status[15] & 0x02, 0x02);  // flash firmware
    // A flash block goes through whole and reads back.
    ASSERT_EQ(scene.Vendor(0x40, 0x02, 1, sim::kDefaultMakerVendorId, none), 0);
    std::vector<uint8_t> block(4096);
    // The whole 4096-byte block comes back in one transfer.
    EXPECT_EQ(scene.Vendor(0xC0, 0xD8, 0x0000, 0x0000, block), 4096);
    // String descriptors go to the hub as standard requests.
    unsigned char text[64] = {};
    EXPECT_EQ(libusb_get_string_descriptor_ascii(scene.handle, 0x34, text, sizeof text), 6);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "VX HUB");

    std::vector<usbtest::HubUrbRecord> urbs = scene.testbed.HubUrbs();
    // The first record is the stalled mode request, so no earlier transfer reached the emulated
    // hub.
    ASSERT_GE(urbs.size(), 4u);
    EXPECT_EQ(urbs[0].setup[1], 0x02);
    EXPECT_EQ(urbs[0].outcome, usbtest::ControlOutcome::Kind::Stall);
    EXPECT_TRUE(scene.testbed.Unhandled().empty());
    // One file is open for the handle. After the close, the count is polled for up to 2 s instead
    // of checked at once.
    EXPECT_EQ(scene.testbed.OpenHubFiles(), 1);
    libusb_close(scene.handle);
    scene.handle = nullptr;
    EXPECT_TRUE(scene.testbed.WaitUntil([&] { return scene.testbed.OpenHubFiles() == 0; }, 2s));
}

TEST(TestbedLibusbTest, FailedTransfersEndAsUsbfsEndsThem) {
    struct Case {
        const char* fault;
        int result;
        bool leaves;
    };
    const std::vector<Case> cases = {
        {"GetStatus:1:stall", LIBUSB_ERROR_PIPE, false},
        // The hub never answers: libusb's own time-out discards the URB.
        {"GetStatus:1:timeout", LIBUSB_ERROR_TIMEOUT, false},
        // Power cut: no handshake (EPROTO), then the hub is gone.
        {"GetStatus:1:drop", LIBUSB_ERROR_IO, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Scene scene(Options({1}, c.fault));
        START_SCENE(scene);
        ASSERT_TRUE(scene.OpenHub());
        std::vector<uint8_t> status(20);
        // The 300 ms time-out keeps the timeout case short. The result is libusb's mapping of how
        // usbfs ended the URB.
        EXPECT_EQ(scene.Vendor(0xC0, 0x09, 0, 0, status, 300), c.result);
        if (c.leaves) {
            // The leave is applied by the bus thread, so the test polls until DevNode is empty.
            EXPECT_TRUE(scene.testbed.WaitUntil([&] { return scene.testbed.DevNode().empty(); }, 2s));
            EXPECT_EQ(scene.Status(status), LIBUSB_ERROR_NO_DEVICE);
        } else {
            EXPECT_EQ(scene.Status(status), 20);  // the next request is answered
        }
    }
}

// The hot-plug callback's record of what libusb saw.
struct Seen {
    // Counters that the callback increments; arrivedPid holds the product ID of the latest
    // arrival.
    std::atomic<int> left{0};
    std::atomic<int> arrived{0};
    std::atomic<int> arrivedPid{0};
};

int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* data) {
    auto* seen = static_cast<Seen*>(data);
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT) {
        ++seen->left;
    } else {
        libusb_device_descriptor desc{};
        libusb_get_device_descriptor(device, &desc);
        seen->arrivedPid = desc.idProduct;
        ++seen->arrived;
    }
    // Returning 0 keeps the callback registered, since libusb deregisters a callback that returns
    // non-zero.
    return 0;
}

TEST(TestbedLibusbTest, ResetsMakeTheHubLeaveAndReturnUnderANewAddress) {
    Scene scene(Options());
    START_SCENE(scene);
    ASSERT_TRUE(libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG));
    Seen seen;
    libusb_hotplug_callback_handle callback = 0;
    // The callback is filtered to vendor 0x0A1B, so the root and plain hubs raise no callbacks.
    ASSERT_EQ(libusb_hotplug_register_callback(scene.context,
                                               LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
                                               LIBUSB_HOTPLUG_NO_FLAGS, 0x0A1B, LIBUSB_HOTPLUG_MATCH_ANY,
                                               LIBUSB_HOTPLUG_MATCH_ANY, OnHotplug, &seen, &callback),
              0);
    ASSERT_TRUE(scene.OpenHub());
    const std::string before = scene.testbed.DevNode();
    std::vector<uint8_t> none;
    // Firmware reset: acknowledged, then the hub leaves and comes back in ROM code.
    ASSERT_EQ(scene.Vendor(0x40, 0x00, 0, 0, none), 0);
    const auto resetAt = std::chrono::steady_clock::now();
    scene.Pump(50ms);
    std::vector<uint8_t> status(20);
    // Resetting: no answer (or, on a slow machine, already gone).
    const int resetting = scene.Vendor(0xC0, 0x09, 0, 0, status);
    EXPECT_TRUE(resetting == LIBUSB_ERROR_IO || resetting == LIBUSB_ERROR_NO_DEVICE) << resetting;
    auto until = resetAt + 3s;
    while (seen.arrived == 0 && std::chrono::steady_clock::now() < until) scene.Pump(10ms);
    EXPECT_EQ(seen.left, 1);
    ASSERT_EQ(seen.arrived, 1);
    EXPECT_EQ(seen.arrivedPid, 0x1233);
    // The leave and the return keep the hub's timing on the real clock (140 ms to leave, then
    // 50 ms boot and 622 ms enumeration).
    EXPECT_GE(std::chrono::steady_clock::now() - resetAt, 800ms);
    // The old handle belongs to a device that is gone.
    EXPECT_EQ(scene.Status(status), LIBUSB_ERROR_NO_DEVICE);
    libusb_close(scene.handle);
    scene.handle = nullptr;
    // The new enumeration has a new devnum and therefore a new node path.
    EXPECT_NE(scene.testbed.DevNode(), before);
    ASSERT_TRUE(scene.OpenHub(0x1233));
    ASSERT_EQ(scene.Status(status), 20);
    EXPECT_EQ(status[15] & 0x02, 0);  // ROM code
    EXPECT_EQ(scene.testbed.PowerControl(), "auto");  // a new device starts with the default

    // Back to flash: same product ID as before, yet another address.
    ASSERT_EQ(scene.Vendor(0x40, 0xE9, 0x0101, 0, none), 0);
    until = std::chrono::steady_clock::now() + 3s;
    while (seen.arrived < 2 && std::chrono::steady_clock::now() < until) scene.Pump(10ms);
    EXPECT_EQ(seen.left, 2);
    ASSERT_EQ(seen.arrived, 2);
    EXPECT_EQ(seen.arrivedPid, 0x1234);
    std::vector<usbtest::HubArrival> arrivals = scene.testbed.Arrivals();
    // There are three arrivals: the one from Start, the one in ROM code and the one back in flash.
    // With ports {1} the hub's devnums run 2, 3, 4. arrivals[1] was opened by OpenHub(0x1233).
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_NE(arrivals[2].devnode, arrivals[0].devnode);
    EXPECT_TRUE(arrivals[1].opened);
    libusb_hotplug_deregister_callback(scene.context, callback);
}

TEST(TestbedLibusbTest, PowerControlTakesOnlyWhatTheKernelTakes) {
    Scene scene(Options());
    START_SCENE(scene);
    EXPECT_EQ(scene.testbed.PowerControl(), "auto");
    // Written before any transfer; the bus thread reads it before it starts the first transfer.
    scene.testbed.SetPowerControl("on");
    ASSERT_TRUE(scene.OpenHub());
    std::vector<uint8_t> status;
    ASSERT_EQ(scene.Status(status), 20);
    scene.testbed.SetPowerControl("off");  // refused: the value stays
    ASSERT_EQ(scene.Status(status), 20);
    // Both Status calls after the write saw "off", yet it counts once.
    EXPECT_EQ(scene.testbed.RefusedPowerWrites(), 1);
    scene.testbed.SetPowerControl("auto");
    ASSERT_EQ(scene.Status(status), 20);
    std::vector<usbtest::HubUrbRecord> urbs = scene.testbed.HubUrbs();
    // One record per Status call; "off" was refused, so the second record still shows "on".
    ASSERT_EQ(urbs.size(), 3u);
    EXPECT_EQ(urbs[0].powerControl, "on");
    EXPECT_EQ(urbs[1].powerControl, "on");
    EXPECT_EQ(urbs[2].powerControl, "auto");
}

}  // namespace
