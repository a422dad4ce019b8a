#pragma once
// An emulated hub on a umockdev testbed, for the real libusb (and the real Zorlet.so on it):
// the testbed holds a root hub "usb1", the plain hubs along the configured port path and the
// emulated hub (sysfs attributes busnum, devnum, speed, IDs, "descriptors", "power/control";
// the port path in the device's name, for example "1-3.2"), each with a usbfs device node
// whose requests a UsbfsNode answers. The hub's control transfers go to a sim::EmulatedHub.
// When the emulated hub leaves the bus or comes back (in ROM code, possibly with its other
// product ID, or in flash firmware), the testbed sends the "remove" uevent and removes the
// device, or adds it again under the next free device number with an "add" uevent, as the
// kernel does on a re-enumeration. A program that uses it runs under umockdev-wrapper.
//
// Time: the hub runs on its own virtual clock, which the bus thread moves along with real
// time (times `1 / timeScale`). A transfer moves the hub's clock by its modelled duration at
// once; its URB completes when that much real time (times `timeScale`) has passed. A transfer
// the hub never completes stays pending until libusb's own time-out discards it. The host
// side (libusb, the plug-in's waits) runs on the real clock.
//
// Power: the hub's sysfs "power/control" starts as "auto" at every enumeration (the kernel's
// default for hubs). It is a plain file in the testbed, so a process reads back exactly what
// it wrote (without the line feed the kernel adds). The testbed records what it holds at
// every transfer; an emulated hub
// never suspends here, since usbfs resumes a device while a process has it open.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/clock/VirtualClock.h"
#include "sim/hub/EmulatedHub.h"
#include "tests/usb/ControlPipe.h"
#include "tests/usb/EmulatedHubPipe.h"
#include "tests/usb/UsbDescriptors.h"
#include "tests/usb/UsbfsNode.h"

namespace usbtest {

struct HubTestbedOptions {
    sim::HubConfig hub;
    // Ports from the root hub down to the emulated hub: {1} is "1-1" (tier 1, port 1);
    // {3, 2} puts a plain hub at "1-3" and the emulated hub at "1-3.2".
    std::vector<int> ports = {1};
    // Real seconds per second of the hub's timeline.
    double timeScale = 1.0;
    // A hub state file (EmulatedHub::SaveState) to start from, when it exists.
    std::string statePath;
};

// One transfer that reached the emulated hub.
struct HubUrbRecord {
    uint8_t setup[8] = {};
    ControlOutcome::Kind outcome = ControlOutcome::Kind::Done;
    std::string devnode;
    std::string powerControl;  // the hub's "power/control" when the transfer started
    bool romCode = false;      // the hub ran its ROM code when the transfer started
};

// One appearance of the hub on the bus.
struct HubArrival {
    std::string devnode;
    uint16_t pid = 0;
    bool romCode = false;
    std::chrono::steady_clock::time_point added;
    std::chrono::steady_clock::time_point firstOpen;  // epoch when never opened
    bool opened = false;
};

class HubTestbed {
public:
    explicit HubTestbed(HubTestbedOptions options);
    ~HubTestbed();
    HubTestbed(const HubTestbed&) = delete;
    HubTestbed& operator=(const HubTestbed&) = delete;

    // Builds the testbed, presents the devices and starts the bus thread. False, with the
    // reason in `error`, when umockdev cannot present them (also: the program does not run
    // under umockdev-wrapper).
    bool Start(std::string& error);
    // Stops the bus thread and removes the testbed. Also done by the destructor.
    void Stop();

    sim::EmulatedHub& Hub() { return *m_hub; }
    sim::VirtualClock& Clock() { return m_clock; }
    // "/sys/devices/.../usb1/1-3.2" and the sysfs name "1-3.2".
    std::string SysfsPath() const;
    std::string SysfsName() const;
    // The hub's device node now; empty while it is off the bus.
    std::string DevNode();
    // The hub's "power/control" now: "on" or "auto" ("" while it is away). A write of any
    // other word is refused as the kernel refuses it: the value stays, and it is counted.
    std::string PowerControl();
    int RefusedPowerWrites();
    // Writes "power/control" of the hub as a process would.
    void SetPowerControl(const std::string& value);

    std::vector<HubUrbRecord> HubUrbs();
    std::vector<HubArrival> Arrivals();
    // Files open on any of the hub's device nodes (every enumeration) now.
    int OpenHubFiles();
    // usbfs requests that no node emulates, by number.
    std::vector<unsigned long> Unhandled();

    // Waits (real time) until `done` holds; false when `limit` passes first.
    template <typename Pred>
    bool WaitUntil(Pred done, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    struct Device;
    struct BusChange {
        sim::BusEvent event;
        uint16_t pid;
        uint16_t rev;
        bool romCode;
    };

    std::string ParentPath(size_t depth) const;
    std::string NodePath(int devnum) const;
    bool AddDevice(Device& device, std::string& error);
    void RemoveDevice(Device& device);
    // Records an appearance of the hub as `device`; its power control reads "auto" again.
    void RecordArrival(Device& device, uint16_t pid, bool romCode);
    void BusLoop();
    void FollowClock();
    void ApplyBusEvents();
    void FinishDue();
    void StartNext();
    void FollowPowerControl();
    void Wake();

    HubTestbedOptions m_options;
    sim::VirtualClock m_clock;
    std::unique_ptr<sim::EmulatedHub> m_hub;
    std::unique_ptr<EmulatedHubPipe> m_hubPipe;
    int m_listener = 0;

    struct _UMockdevTestbed* m_testbed = nullptr;
    std::string m_root;  // the testbed's folder
    std::mutex m_treeMutex;  // the testbed and the device list
    std::vector<std::unique_ptr<Device>> m_devices;  // root hub, plain hubs, then the hub's enumerations
    Device* m_hubDevice = nullptr;                     // the hub's present enumeration, or null
    int m_nextDevnum = 1;

    std::mutex m_busMutex;
    std::condition_variable m_busWake;
    bool m_busPending = false;
    std::vector<BusChange> m_changes;  // under m_busMutex
    std::atomic<bool> m_stop{false};
    std::thread m_bus;
    std::chrono::steady_clock::time_point m_realStart;
    uint64_t m_virtualStartUs = 0;

    // The hub's transfer on the bus: when it ends (real time) and how.
    struct Active {
        bool busy = false;
        UsbfsNode* node = nullptr;
        uint64_t id = 0;
        ControlOutcome outcome;
        std::vector<uint8_t> data;
        std::chrono::steady_clock::time_point end;
    } m_active;

    std::mutex m_recordMutex;
    std::vector<HubUrbRecord> m_urbs;
    std::vector<HubArrival> m_arrivals;
    std::string m_powerControl;         // the hub's attribute as the kernel would hold it
    std::string m_refusedPowerControl;  // the refused word the file holds now, if any
    int m_refusedPowerWrites = 0;
};

}  // namespace usbtest
