/*
 * Builds a umockdev tree of hubs down to one emulated hub and runs a bus thread that serves their
 * usbfs nodes. Start creates the devices in tier order under m_treeMutex and then starts BusLoop.
 * On each wake or tick, BusLoop moves the virtual clock and finishes the emulated hub's one
 * in-flight transfer once its real-time end has passed. It also applies leave and arrive events
 * that the hub's listener queued, polls "power/control" and starts new transfers. Plain hubs are
 * answered inline by a StaticHubPipe, while the emulated hub serves one transfer at a time through
 * m_active. Locks are taken in one order: m_treeMutex before m_recordMutex, and m_busMutex after
 * either of them, never before m_treeMutex.
 */
#include "tests/usb/HubTestbed.h"

#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/usb/StaticHubPipe.h"

namespace usbtest {

namespace {

// The sysfs parent of the bus; every device path is this followed by "/usb1" and the port names.
constexpr const char* kControllerPath = "/sys/devices/pci0000:00/0000:00:14.0";
// The bus number, used in NodePath and in the busnum attributes and properties.
constexpr int kBus = 1;
// The bus thread looks at the clock, the reaps and "power/control" at least this often.
constexpr auto kBusTick = std::chrono::milliseconds(1);

// Four zero-padded lowercase hex digits, as sysfs shows IDs: 0x0A1B gives "0a1b".
std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", v);
    return text;
}

// Three zero-padded decimal digits, as in usbfs node names: 3 gives "003".
std::string Three(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

// "power/control" accepts "on" and "auto"; a read gives the value and a line feed.
bool CanonicalPowerControl(const std::string& written, std::string& value) {
    // rfind(…, 0) is a prefix test, so "auto" followed by a line feed or any other text still
    // counts as "auto". On anything else, value is left untouched and the result is false.
    if (written.rfind("auto", 0) == 0) value = "auto";
    else if (written.rfind("on", 0) == 0) value = "on";
    else return false;
    return true;
}

// Reads the whole file. A file that cannot be read gives an empty string, which
// CanonicalPowerControl refuses.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// One device in the tree. Entries are not erased before Stop: an enumeration that left stays with
// present false, so the emulated hub has one entry per appearance on the bus.
struct HubTestbed::Device {
    std::string name;     // sysfs name: "usb1", "1-3", "1-3.2"
    std::string path;     // "/sys/devices/.../usb1/1-3"
    std::string devpath;  // the port path below the root hub: "0", "3", "3.2"
    // The bus address; the node path and the devnum attribute and property are built from it.
    int devnum = 0;
    HubIdentity identity;
    std::unique_ptr<IControlPipe> ownPipe;  // a plain hub's
    // The pipe serving this device: ownPipe for the root and plain hubs, and the shared m_hubPipe
    // for every enumeration of the emulated hub.
    IControlPipe* pipe = nullptr;
    std::unique_ptr<UsbfsNode> node;
    // Set once AddDevice succeeds and cleared by RemoveDevice; StartNext skips devices without it.
    bool present = false;
    bool isEmulatedHub = false;
    size_t arrival = 0;  // index into m_arrivals (emulated hub only)
};

HubTestbed::HubTestbed(HubTestbedOptions options) : m_options(std::move(options)) {
    // usbfs keeps a device resumed while a process has it open; "power/control" is watched
    // instead (see the header).
    m_options.hub.suspendEnabled = false;
    m_hub = std::make_unique<sim::EmulatedHub>(m_clock, m_options.hub);
    // A state file is loaded only when the path is set and the file exists; otherwise the hub
    // starts from its configuration.
    if (!m_options.statePath.empty() && std::filesystem::exists(m_options.statePath)) m_hub->LoadState(m_options.statePath);
    m_hub->SetPowerSavingEnabled(false);
    m_hubPipe = std::make_unique<EmulatedHubPipe>(*m_hub, m_clock);
    // The listener can run on the bus thread inside StartNext's Control call, with m_treeMutex
    // held. It only queues the change and wakes the loop, so it takes m_busMutex and nothing else.
    m_listener = m_hub->AddListener([this](sim::BusEvent event) {
        // The product ID, revision and ROM state are captured when the event fires, since the hub
        // may change again before the bus thread applies the change.
        BusChange change{event, m_hub->ActivePid(), m_hub->Rev(), m_hub->InRomCode()};
        {
            std::lock_guard<std::mutex> lock(m_busMutex);
            m_changes.push_back(change);
            m_busPending = true;
        }
        m_busWake.notify_one();
    });
}

// Stop runs first, so the bus thread has ended before the listener is removed.
HubTestbed::~HubTestbed() {
    Stop();
    m_hub->RemoveListener(m_listener);
}

// Example with ports {3, 2}: depth 0 gives ".../usb1", depth 1 ".../usb1/1-3" and depth 2
// ".../usb1/1-3/1-3.2". depth must not exceed ports.size().
std::string HubTestbed::ParentPath(size_t depth) const {
    // depth 0: the root hub; depth n: the device at the first n ports of the path.
    std::string path = std::string(kControllerPath) + "/usb" + std::to_string(kBus);
    std::string name = std::to_string(kBus) + "-";
    for (size_t i = 0; i < depth; ++i) {
        name += (i ? "." : "") + std::to_string(m_options.ports[i]);
        path += "/" + name;
    }
    return path;
}

std::string HubTestbed::SysfsPath() const { return ParentPath(m_options.ports.size()); }

std::string HubTestbed::SysfsName() const {
    std::string path = SysfsPath();
    // The last path component: "1-3.2" for ports {3, 2}.
    return path.substr(path.rfind('/') + 1);
}

// Example: devnum 3 gives "/dev/bus/usb/001/003".
std::string HubTestbed::NodePath(int devnum) const { return "/dev/bus/usb/" + Three(kBus) + "/" + Three(devnum); }

bool HubTestbed::Start(std::string& error) {
    const char* preload = std::getenv("LD_PRELOAD");
    // Checks only that LD_PRELOAD names umockdev somewhere.
    if (!preload || !std::strstr(preload, "umockdev")) {
        error = "the program does not run under umockdev-wrapper (no umockdev preload library)";
        return false;
    }
    // With no ports the loop would build only the root hub, since depth 0 always takes the root
    // hub's identity.
    if (m_options.ports.empty() || m_options.ports.size() > 6) {
        error = "a hub sits at tier 1 to 6 below the root hub";
        return false;
    }
    // Held through the whole setup, so the accessors see either no tree or the complete one.
    std::lock_guard<std::mutex> lock(m_treeMutex);
    m_testbed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    m_root = root;
    g_free(root);

    // The root hub, the plain hubs along the path, then the emulated hub.
    const size_t tiers = m_options.ports.size();
    // Devnums follow tier order. With ports {3, 2}, the root hub gets 1, the plain hub at "1-3"
    // gets 2 and the emulated hub gets 3.
    for (size_t depth = 0; depth <= tiers; ++depth) {
        auto device = std::make_unique<Device>();
        device->path = ParentPath(depth);
        device->name = device->path.substr(device->path.rfind('/') + 1);
        // "1-3.2" gives "3.2"; the root hub's devpath is "0".
        device->devpath = depth == 0 ? "0" : device->name.substr(device->name.find('-') + 1);
        device->devnum = m_nextDevnum++;
        if (depth == 0) {
            device->identity = HubIdentity{0x1D6B, 0x0002, 0x0601, 0x0200, 1};
        } else if (depth < tiers) {
            device->identity = HubIdentity{0x1D50, 0x0A01, 0x0100, 0x0210, 1};
        } else {
            // The emulated hub's first identity is taken from the hub's current product ID and
            // revision.
            device->identity = HubIdentity{m_hub->Vid(), m_hub->ActivePid(), m_hub->Rev(), 0x0210,
                                           m_options.hub.deviceProtocol};
            device->isEmulatedHub = true;
        }
        if (device->isEmulatedHub) {
            device->pipe = m_hubPipe.get();
        } else {
            device->ownPipe = std::make_unique<StaticHubPipe>(device->identity);
            device->pipe = device->ownPipe.get();
        }
        // On failure, the devices added so far stay in m_devices and the testbed stays; Stop or
        // the destructor releases them.
        if (!AddDevice(*device, error)) return false;
        if (device->isEmulatedHub) {
            // Only the emulated hub gets an arrival record, and its index is kept in the Device
            // for Arrivals.
            RecordArrival(*device, device->identity.pid, m_hub->InRomCode());
            m_hubDevice = device.get();
        }
        m_devices.push_back(std::move(device));
    }
    // These are the real and virtual origins that FollowClock scales from, taken just before the
    // bus thread starts.
    m_realStart = std::chrono::steady_clock::now();
    m_virtualStartUs = m_clock.NowUs();
    m_stop = false;
    m_bus = std::thread([this] { BusLoop(); });
    return true;
}

bool HubTestbed::AddDevice(Device& device, std::string& error) {
    const std::string devnode = NodePath(device.devnum);
    // The node's callback wakes the bus thread, so a new URB is served without waiting for the
    // next tick.
    device.node = std::make_unique<UsbfsNode>(devnode, [this] { Wake(); });
    // The handler first: the node must answer from the moment the device appears.
    if (!device.node->Attach(m_testbed, error)) return false;
    const HubIdentity& id = device.identity;
    // "/dev/bus/usb/001/003" becomes "bus/usb/001/003", the form the N: line takes.
    const std::string rel = devnode.substr(std::strlen("/dev/"));
    std::ostringstream text;
    // In umockdev's record text, P is the sysfs path without "/sys", N the node, E a udev
    // property, A a sysfs attribute and H a binary attribute in hex. PRODUCT uses unpadded hex
    // ("a1b/1234/…"), while the ID attributes use Hex4. Every enumeration starts with
    // power/control "auto", the value RecordArrival also sets.
    text << "P: " << device.path.substr(std::strlen("/sys")) << "\n"
         << "N: " << rel << "\n"
         << "E: DEVNAME=" << devnode << "\n"
         << "E: DEVTYPE=usb_device\n"
         << "E: DRIVER=usb\n"
         << "E: SUBSYSTEM=usb\n"
         << "E: PRODUCT=" << std::hex << id.vid << "/" << id.pid << "/" << id.bcdDevice << std::dec << "\n"
         << "E: TYPE=9/0/" << int(id.protocol) << "\n"
         << "E: BUSNUM=" << Three(kBus) << "\n"
         << "E: DEVNUM=" << Three(device.devnum) << "\\n\n"
         << "A: busnum=" << kBus << "\\n\n"
         << "A: devnum=" << device.devnum << "\\n\n"
         << "A: devpath=" << device.devpath << "\\n\n"
         << "A: speed=480\\n\n"
         << "A: version= 2.10\\n\n"
         << "A: idVendor=" << Hex4(id.vid) << "\\n\n"
         << "A: idProduct=" << Hex4(id.pid) << "\\n\n"
         << "A: bcdDevice=" << Hex4(id.bcdDevice) << "\\n\n"
         << "A: bDeviceClass=09\\n\n"
         << "A: bDeviceSubClass=00\\n\n"
         << "A: bDeviceProtocol=0" << int(id.protocol) << "\\n\n"
         << "A: bMaxPacketSize0=64\\n\n"
         << "A: bNumConfigurations=1\\n\n"
         << "A: bConfigurationValue=1\\n\n"
         << "A: maxchild=" << (device.isEmulatedHub ? 4 : 15) << "\\n\n"
         << "A: removable=" << (device.isEmulatedHub ? "fixed" : "unknown") << "\\n\n"
         << "A: power/control=auto\\n\n"
         << "A: power/autosuspend_delay_ms=0\\n\n"
         << "A: power/runtime_status=active\\n\n"
         << "H: descriptors=" << HexBytes(SysfsDescriptors(id)) << "\n";
    GError* failure = nullptr;
    // The error text comes from the GError when umockdev sets one, and that GError is freed here;
    // present stays false.
    if (!umockdev_testbed_add_from_string(m_testbed, text.str().c_str(), &failure)) {
        error = failure ? failure->message : "umockdev_testbed_add_from_string failed";
        if (failure) g_error_free(failure);
        return false;
    }
    device.present = true;
    return true;
}

// The node is disconnected before the remove uevent and before the device leaves the tree.
void HubTestbed::RemoveDevice(Device& device) {
    device.node->Disconnect();
    umockdev_testbed_uevent(m_testbed, device.path.c_str(), "remove");
    umockdev_testbed_remove_device(m_testbed, device.path.c_str());
    // umockdev leaves the device node's file behind; the kernel's goes with the device.
    ::unlink((m_root + device.node->DevNode()).c_str());
    device.present = false;
}

// Called with m_treeMutex held, and takes m_recordMutex after it.
void HubTestbed::RecordArrival(Device& device, uint16_t pid, bool romCode) {
    HubArrival arrival;
    arrival.devnode = device.node->DevNode();
    arrival.pid = pid;
    arrival.romCode = romCode;
    arrival.added = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> records(m_recordMutex);
    // The device keeps the index of its record, so Arrivals can fill in first-open data later.
    device.arrival = m_arrivals.size();
    m_arrivals.push_back(arrival);
    m_powerControl = "auto";
}

// The thread is joined before m_treeMutex is taken, because BusLoop takes that lock every round. A
// second call finds m_testbed null and returns.
void HubTestbed::Stop() {
    if (m_bus.joinable()) {
        m_stop = true;
        m_busWake.notify_one();
        m_bus.join();
    }
    std::lock_guard<std::mutex> lock(m_treeMutex);
    if (!m_testbed) return;
    for (auto& device : m_devices) {
        device->node->Disconnect();
        // This covers every node, including those of enumerations that already left, since they
        // are still in m_devices.
        umockdev_testbed_detach_ioctl(m_testbed, device->node->DevNode().c_str(), nullptr);
    }
    g_object_unref(m_testbed);
    m_testbed = nullptr;
    m_hubDevice = nullptr;
    // Clearing the list destroys the nodes and the plain hubs' pipes; m_hubDevice was nulled first
    // because it points into this list.
    m_devices.clear();
}

// Called from node callbacks, possibly with m_treeMutex held; it takes only m_busMutex.
void HubTestbed::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_busMutex);
        m_busPending = true;
    }
    m_busWake.notify_one();
}

void HubTestbed::BusLoop() {
    while (!m_stop) {
        {
            std::unique_lock<std::mutex> lock(m_busMutex);
            // The wait lasts at most one tick, or less when the active transfer ends sooner, so
            // FinishDue completes it close to its real-time end.
            auto until = std::chrono::steady_clock::now() + kBusTick;
            if (m_active.busy) until = std::min(until, m_active.end);
            m_busWake.wait_until(lock, until, [this] { return m_busPending || m_stop.load(); });
            // The flag is cleared under the lock, so a wake that arrives during the round sets it
            // again and the next wait returns at once.
            m_busPending = false;
        }
        // FinishDue runs before StartNext to free the bus for the next transfer.
        // FollowPowerControl runs before StartNext so the new record carries a write just made.
        // The second FinishDue and ApplyBusEvents handle a transfer with zero duration and any bus
        // event its Control call raised.
        FollowClock();
        FinishDue();
        ApplyBusEvents();
        FollowPowerControl();
        StartNext();
        FinishDue();
        ApplyBusEvents();
        std::lock_guard<std::mutex> lock(m_treeMutex);
        // Every node is ticked, present or not, under m_treeMutex.
        for (auto& device : m_devices) device->node->Tick();
    }
}

// Example: with timeScale 2, 10 000 µs of real time since Start puts the target 5 000 µs past the
// virtual origin. The clock only moves forward: when transfers have already pushed it past the
// target, it stays where it is.
void HubTestbed::FollowClock() {
    const auto realUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_realStart);
    const uint64_t target = m_virtualStartUs + static_cast<uint64_t>(static_cast<double>(realUs.count()) / m_options.timeScale);
    const uint64_t now = m_clock.NowUs();
    if (target > now) m_clock.AdvanceUs(target - now);
}

void HubTestbed::FinishDue() {
    // The node gets the outcome and reply data that the hub produced when the transfer started.
    if (!m_active.busy || std::chrono::steady_clock::now() < m_active.end) return;
    m_active.busy = false;
    m_active.node->Finish(m_active.id, m_active.outcome, m_active.data);
}

void HubTestbed::StartNext() {
    std::lock_guard<std::mutex> lock(m_treeMutex);
    for (auto& device : m_devices) {
        if (!device->present) continue;
        UsbfsNode& node = *device->node;
        if (!device->isEmulatedHub) {
            // Plain hubs answer at once.
            UsbfsNode::Transfer transfer;
            while (node.NextTransfer(transfer)) {
                ControlOutcome out = device->pipe->Control(transfer.setup, transfer.data.data(),
                                                           static_cast<uint32_t>(transfer.data.size()));
                node.Finish(transfer.id, out, transfer.data);
            }
            continue;
        }
        // Only one emulated-hub transfer is on the bus at a time; later ones wait in their node
        // until m_active is free.
        if (m_active.busy) continue;
        UsbfsNode::Transfer transfer;
        if (!node.NextTransfer(transfer)) continue;
        HubUrbRecord record;
        std::memcpy(record.setup, transfer.setup, 8);
        record.devnode = node.DevNode();
        // romCode and powerControl are read before Control, so they describe the state when the
        // transfer started.
        record.romCode = m_hub->InRomCode();
        {
            std::lock_guard<std::mutex> records(m_recordMutex);
            record.powerControl = m_powerControl;
        }
        // Control moves the virtual clock at once and may raise bus events; those events are
        // applied later in the same round.
        ControlOutcome out = device->pipe->Control(transfer.setup, transfer.data.data(),
                                                   static_cast<uint32_t>(transfer.data.size()));
        record.outcome = out.kind;
        {
            std::lock_guard<std::mutex> records(m_recordMutex);
            m_urbs.push_back(record);
        }
        if (out.kind == ControlOutcome::Kind::Never) {
            // The hub keeps it to itself; the bus is free for the next transfer once the
            // process has given up on this one.
            node.Finish(transfer.id, out, transfer.data);
            continue;
        }
        m_active.busy = true;
        m_active.node = &node;
        m_active.id = transfer.id;
        m_active.outcome = out;
        m_active.data = std::move(transfer.data);
        // Example: durationUs 1 000 and timeScale 2 give an end 2 ms of real time from now. The
        // reply data is held in m_active until then.
        m_active.end = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(out.durationUs) * m_options.timeScale));
    }
}

// Changes are swapped out under m_busMutex and applied under m_treeMutex, so the listener never
// waits for the tree.
void HubTestbed::ApplyBusEvents() {
    std::vector<BusChange> changes;
    {
        std::lock_guard<std::mutex> lock(m_busMutex);
        changes.swap(m_changes);
    }
    if (changes.empty()) return;
    std::lock_guard<std::mutex> lock(m_treeMutex);
    for (const BusChange& change : changes) {
        if (change.event == sim::BusEvent::Left) {
            // A leave while no enumeration is present is ignored.
            if (!m_hubDevice) continue;
            // A transfer the hub has already answered ends as it answered (a power cut fails
            // the request it interrupts before the device is seen gone); the rest end with
            // the device.
            if (m_active.busy && m_active.node == m_hubDevice->node.get()) {
                m_active.busy = false;
                m_active.node->Finish(m_active.id, m_active.outcome, m_active.data);
            }
            // The Device entry stays in m_devices, marked absent, so its node and any open files
            // on it remain countable.
            RemoveDevice(*m_hubDevice);
            m_hubDevice = nullptr;
            std::lock_guard<std::mutex> records(m_recordMutex);
            // While the hub is away, PowerControl reads "". The refused word is also forgotten, so
            // the next enumeration counts refusals afresh.
            m_powerControl.clear();
            m_refusedPowerControl.clear();
            continue;
        }
        // An arrival while an enumeration is present is ignored, so a duplicate event never builds
        // a second device.
        if (m_hubDevice) continue;
        auto device = std::make_unique<Device>();
        device->path = SysfsPath();
        device->name = SysfsName();
        device->devpath = device->name.substr(device->name.find('-') + 1);
        // The kernel gives the next free address, wrapping after 127.
        if (m_nextDevnum > 127) m_nextDevnum = 2;
        device->devnum = m_nextDevnum++;
        // The identity uses the product ID and revision captured with the event, not the hub's
        // current ones.
        device->identity = HubIdentity{m_hub->Vid(), change.pid, change.rev, 0x0210, m_options.hub.deviceProtocol};
        device->isEmulatedHub = true;
        device->pipe = m_hubPipe.get();
        std::string error;
        // On failure m_hubDevice stays null and this Device is dropped, so a later arrival can try
        // again.
        if (!AddDevice(*device, error)) {
            std::fprintf(stderr, "usb testbed: the hub cannot come back: %s\n", error.c_str());
            continue;
        }
        // Only re-enumerations send "add"; the devices from Start exist before libusb starts.
        umockdev_testbed_uevent(m_testbed, device->path.c_str(), "add");
        RecordArrival(*device, change.pid, change.romCode);
        m_hubDevice = device.get();
        m_devices.push_back(std::move(device));
    }
}

void HubTestbed::FollowPowerControl() {
    std::lock_guard<std::mutex> lock(m_treeMutex);
    if (!m_hubDevice) return;
    // The attribute is a plain file here: a reader gets back what was written (the kernel would
    // add the line feed). The file is only read, never rewritten, so that no write of the
    // process is lost between a read and a write of the testbed.
    const std::string written = ReadFile(m_root + m_hubDevice->path + "/power/control");
    std::lock_guard<std::mutex> records(m_recordMutex);
    std::string value;
    // An accepted value replaces m_powerControl. A refused word is counted only when it differs
    // from the last refused word seen: "off" read on many ticks counts once.
    if (CanonicalPowerControl(written, value)) {
        m_powerControl = value;
    } else if (written != m_refusedPowerControl) {
        // The kernel refuses other words and keeps its value.
        m_refusedPowerControl = written;
        ++m_refusedPowerWrites;
    }
}

std::string HubTestbed::DevNode() {
    std::lock_guard<std::mutex> lock(m_treeMutex);
    // Empty while the hub is away from the bus.
    return m_hubDevice ? m_hubDevice->node->DevNode() : std::string();
}

std::string HubTestbed::PowerControl() {
    // The file is read first, so a write made since the last bus round is already reflected.
    FollowPowerControl();
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_powerControl;
}

int HubTestbed::RefusedPowerWrites() {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_refusedPowerWrites;
}

void HubTestbed::SetPowerControl(const std::string& value) {
    std::lock_guard<std::mutex> lock(m_treeMutex);
    if (!m_hubDevice) return;
    // The exact text is written with no line feed, truncating what was there; nothing happens
    // while the hub is away. The bus thread picks the write up on its next FollowPowerControl.
    std::ofstream out(m_root + m_hubDevice->path + "/power/control", std::ios::binary | std::ios::trunc);
    out << value;
}

std::vector<HubUrbRecord> HubTestbed::HubUrbs() {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    // A copy, in the order the transfers started.
    return m_urbs;
}

std::vector<HubArrival> HubTestbed::Arrivals() {
    std::lock_guard<std::mutex> lock(m_treeMutex);
    std::vector<HubArrival> arrivals;
    {
        std::lock_guard<std::mutex> records(m_recordMutex);
        arrivals = m_arrivals;
    }
    for (auto& device : m_devices) {
        if (!device->isEmulatedHub) continue;
        // Each emulated-hub Device holds its own record's index; the open data comes from that
        // enumeration's node.
        HubArrival& arrival = arrivals[device->arrival];
        arrival.opened = device->node->FirstOpen(arrival.firstOpen);
    }
    return arrivals;
}

int HubTestbed::OpenHubFiles() {
    std::lock_guard<std::mutex> lock(m_treeMutex);
    int open = 0;
    // Sums over every enumeration, present or gone, so files still open on a removed node are
    // counted.
    for (auto& device : m_devices)
        if (device->isEmulatedHub) open += device->node->OpenFiles();
    return open;
}

std::vector<unsigned long> HubTestbed::Unhandled() {
    std::lock_guard<std::mutex> lock(m_treeMutex);
    std::vector<unsigned long> all;
    for (auto& device : m_devices) {
        // Collected from every node, including the root and plain hubs, in device order.
        std::vector<unsigned long> some = device->node->Unhandled();
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

}  // namespace usbtest
