/*
 * Emulates a hub's usbfs device file for umockdev: an ioctl handler answers libusb's requests,
 * queues control URBs for endpoint 0 and serves reaps. A URB goes from Queued to OnBus when
 * NextTransfer hands it out, then to Reapable when Finish, a discard or Disconnect sets its
 * status. A reap takes its file's first Reapable URB. Otherwise it waits in m_waiting until a URB
 * ends, until Tick expires a non-blocking hold, or until Disconnect answers it. All state is under
 * m_mutex, and each open file is a referenced client whose URBs and held reap are dropped when it
 * closes.
 */
#include "tests/usb/UsbfsNode.h"

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace usbtest {

namespace {

// How long a non-blocking reap that finds nothing is held before it is answered with EAGAIN.
// libusb polls the node's file before each reap; a umockdev node is always ready, so without
// this delay libusb would ask again at once, over and over, while a URB is on the bus.
constexpr int64_t kIdleReapDelayUs = 2000;

// What this kernel's usbfs offers. No bulk scatter-gather, memory mapping or suspend control.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

// Microseconds on the monotonic clock; used only for reap deadlines.
int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Views the resolved block's bytes as the process's usbdevfs_urb.
usbdevfs_urb* UrbOf(UMockdevIoctlData* block) { return reinterpret_cast<usbdevfs_urb*>(block->data); }

// A pointer-sized ioctl argument passed by value.
uint64_t ArgValue(UMockdevIoctlData* arg) {
    // Gives 0 when there is no argument or it is shorter than eight bytes.
    uint64_t value = 0;
    if (arg && arg->data && arg->data_len >= static_cast<int>(sizeof(value))) std::memcpy(&value, arg->data, sizeof(value));
    return value;
}

// Maps `length` bytes at the address stored at `offset` in `data`. Any error is discarded and
// nullptr returned, which callers answer with EFAULT; callers release a result with
// g_object_unref.
UMockdevIoctlData* Resolve(UMockdevIoctlData* data, size_t offset, size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* child = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (error) g_error_free(error);
    return child;
}

// The ioctl returns -1 with `error` as errno.
void Fail(UMockdevIoctlClient* client, int error) { umockdev_ioctl_client_complete(client, -1, error); }

}  // namespace

// All three signals carry `this` as user data, so the destructor can disconnect them by that data
// alone.
UsbfsNode::UsbfsNode(std::string devnode, std::function<void()> wake)
    : m_devnode(std::move(devnode)), m_wake(std::move(wake)) {
    m_handler = umockdev_ioctl_base_new();
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&UsbfsNode::OnIoctl), this);
    g_signal_connect(m_handler, "client-connected", G_CALLBACK(&UsbfsNode::OnConnected), this);
    g_signal_connect(m_handler, "client-vanished", G_CALLBACK(&UsbfsNode::OnVanished), this);
}

// Disconnects the signals before releasing anything, so no callback reaches a node being torn
// down. Then it drops every reference it holds: URB blocks and buffers, held reap pointers and
// clients, tracked files, the handler.
UsbfsNode::~UsbfsNode() {
    g_signal_handlers_disconnect_by_data(m_handler, this);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [id, urb] : m_urbs) DropUrb(urb);
    for (auto& [client, reap] : m_waiting) {
        if (reap.pointer) g_object_unref(reap.pointer);
        g_object_unref(reap.client);
    }
    for (UMockdevIoctlClient* client : m_clients) g_object_unref(client);
    g_object_unref(m_handler);
}

// On failure `error` takes the GError message, or a fixed text when none is given.
bool UsbfsNode::Attach(UMockdevTestbed* testbed, std::string& error) {
    GError* failure = nullptr;
    if (umockdev_testbed_attach_ioctl(testbed, m_devnode.c_str(), m_handler, &failure)) return true;
    error = failure ? failure->message : "umockdev_testbed_attach_ioctl failed";
    if (failure) g_error_free(failure);
    return false;
}

// A larger URB map after handling means a submission. The wake callback runs only after the lock
// is released, so a callback that takes m_mutex, as NextTransfer does, does not block on it.
int UsbfsNode::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<UsbfsNode*>(self);
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(node->m_mutex);
        const size_t before = node->m_urbs.size();
        node->HandleLocked(client);
        queued = node->m_urbs.size() > before;
    }
    if (queued && node->m_wake) node->m_wake();
    // TRUE claims the request. Every path has either completed the client or holds it for a later
    // reap.
    return TRUE;
}

// The time of the first open is recorded once, however often the file is opened; each client is
// kept with a reference of its own.
void UsbfsNode::OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<UsbfsNode*>(self);
    std::lock_guard<std::mutex> lock(node->m_mutex);
    if (node->m_opens == 0) node->m_firstOpen = std::chrono::steady_clock::now();
    ++node->m_opens;
    node->m_clients.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
}

void UsbfsNode::OnVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<UsbfsNode*>(self);
    std::lock_guard<std::mutex> lock(node->m_mutex);
    node->ForgetClosedLocked(client);
}

// With `only` set, forgets that client; with nullptr, forgets every client umockdev no longer
// reports connected. Forgetting drops the file's URBs and any held reap without answering it, then
// releases the node's reference.
void UsbfsNode::ForgetClosedLocked(UMockdevIoctlClient* only) {
    // A closed file: the kernel kills its URBs and forgets them. umockdev reports a close
    // through the client's "connected" property (its client-vanished signal may not come).
    for (auto client = m_clients.begin(); client != m_clients.end();) {
        if ((only && *client != only) || (!only && umockdev_ioctl_client_get_connected(*client))) {
            ++client;
            continue;
        }
        for (auto it = m_urbs.begin(); it != m_urbs.end();) {
            if (it->second.client == *client) {
                DropUrb(it->second);
                it = m_urbs.erase(it);
            } else {
                ++it;
            }
        }
        auto waiting = m_waiting.find(*client);
        if (waiting != m_waiting.end()) {
            if (waiting->second.pointer) g_object_unref(waiting->second.pointer);
            g_object_unref(waiting->second.client);
            m_waiting.erase(waiting);
        }
        g_object_unref(*client);
        client = m_clients.erase(client);
    }
}

void UsbfsNode::HandleLocked(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // Reaps are served even after a disconnect, so libusb can still collect URBs that ended with
    // -ESHUTDOWN.
    if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
        ReapLocked(client, arg, request == USBDEVFS_REAPURB);
        return;
    }
    // Every other request needs the device on the bus.
    if (!m_connected) {
        Fail(client, ENODEV);
        return;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            // The argument points to a 32-bit word that receives the capability mask.
            UMockdevIoctlData* caps = Resolve(arg, 0, sizeof(uint32_t));
            if (!caps) {
                Fail(client, EFAULT);
                return;
            }
            std::memcpy(caps->data, &kCapabilities, sizeof(kCapabilities));
            umockdev_ioctl_client_complete(client, 0, 0);
            g_object_unref(caps);
            return;
        }
        case USBDEVFS_SUBMITURB:
            SubmitLocked(client, arg);
            return;
        case USBDEVFS_DISCARDURB:
            DiscardLocked(client, arg);
            return;
        case USBDEVFS_GETDRIVER: {
            // The kernel's hub driver is bound to interface 0 of every hub.
            UMockdevIoctlData* query = Resolve(arg, 0, sizeof(usbdevfs_getdriver));
            if (!query) {
                Fail(client, EFAULT);
                return;
            }
            auto* driver = reinterpret_cast<usbdevfs_getdriver*>(query->data);
            if (driver->interface == 0) {
                // Zeroing the name field first leaves the copied "hub" NUL-terminated.
                std::memset(driver->driver, 0, sizeof(driver->driver));
                std::memcpy(driver->driver, "hub", 3);
                umockdev_ioctl_client_complete(client, 0, 0);
            } else {
                Fail(client, ENODATA);
            }
            g_object_unref(query);
            return;
        }
        case USBDEVFS_CLAIMINTERFACE: {
            // Interface 0 belongs to the hub driver; a hub has no other.
            UMockdevIoctlData* number = Resolve(arg, 0, sizeof(unsigned int));
            // An unreadable argument is treated as interface 0 and gets EBUSY.
            unsigned int interface = number ? *reinterpret_cast<unsigned int*>(number->data) : 0;
            if (number) g_object_unref(number);
            // No claim ever succeeds: EBUSY for interface 0, ENOENT for any other.
            Fail(client, interface == 0 ? EBUSY : ENOENT);
            return;
        }
        default:
            // Unknown requests are recorded for Unhandled and refused with ENOTTY.
            m_unhandled.push_back(request);
            Fail(client, ENOTTY);
            return;
    }
}

// The URB block and its buffer stay referenced in m_urbs until the URB is reaped or its file
// closes; the submission itself completes at once with 0.
void UsbfsNode::SubmitLocked(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* block = Resolve(arg, 0, sizeof(usbdevfs_urb));
    if (!block) {
        Fail(client, EFAULT);
        return;
    }
    usbdevfs_urb* request = UrbOf(block);
    // Only endpoint 0 is modelled: a hub's interrupt endpoint needs its interface, which the
    // hub driver holds.
    if (request->type != USBDEVFS_URB_TYPE_CONTROL || (request->endpoint & 0x7F) != 0) {
        g_object_unref(block);
        // A non-control URB gives EINVAL; a control URB to another endpoint gives ENOENT.
        Fail(client, request->type != USBDEVFS_URB_TYPE_CONTROL ? EINVAL : ENOENT);
        return;
    }
    // The buffer must at least hold the 8-byte setup packet.
    if (request->buffer_length < 8 || request->buffer == nullptr) {
        g_object_unref(block);
        Fail(client, EINVAL);
        return;
    }
    // The block's buffer field points to the process's data, setup packet first.
    UMockdevIoctlData* buffer = Resolve(block, offsetof(usbdevfs_urb, buffer), static_cast<size_t>(request->buffer_length));
    if (!buffer) {
        g_object_unref(block);
        Fail(client, EFAULT);
        return;
    }
    const uint8_t* setup = buffer->data;
    // wLength (setup bytes 6 and 7, little-endian) must fit after the setup packet: a 72-byte
    // buffer allows at most 64.
    const int wLength = setup[6] | setup[7] << 8;
    if (wLength > request->buffer_length - 8) {
        g_object_unref(buffer);
        g_object_unref(block);
        Fail(client, EINVAL);
        return;
    }
    Urb urb;
    // The id keys m_urbs; NextTransfer hands it to the hub side and Finish finds the URB by it.
    urb.id = m_nextId++;
    urb.client = client;
    urb.block = block;
    urb.buffer = buffer;
    // Direction comes from bit 7 of bmRequestType, not from the endpoint.
    urb.in = (setup[0] & 0x80) != 0;
    urb.shortNotOk = (request->flags & USBDEVFS_URB_SHORT_NOT_OK) != 0;
    // The process's copy stays as it was until the URB is reaped (umockdev writes back only
    // what differs from what it read, so nothing is written here).
    m_urbs.emplace(urb.id, urb);
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Matches by the process address of the URB block, the value libusb passes. A pending URB ends
// with -ENOENT and waits to be reaped; an already complete URB, or no match, gives EINVAL.
void UsbfsNode::DiscardLocked(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const uint64_t address = ArgValue(arg);
    for (auto& [id, urb] : m_urbs) {
        if (urb.client != client || urb.block->client_addr != address) continue;
        if (urb.state == UrbState::Reapable) break;  // already complete: nothing to unlink
        // EndUrbLocked may hand the URB to a held reap and erase it, so the loop returns at once
        // without touching its iterator.
        EndUrbLocked(urb, -ENOENT, 0);
        umockdev_ioctl_client_complete(client, 0, 0);
        return;
    }
    Fail(client, EINVAL);
}

void UsbfsNode::ReapLocked(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool blocking) {
    Reap reap;
    reap.client = client;
    // The slot the URB's address is written into.
    reap.pointer = Resolve(arg, 0, sizeof(void*));
    if (!reap.pointer) {
        Fail(client, EFAULT);
        return;
    }
    if (DeliverLocked(reap)) return;
    if (!m_connected) {
        g_object_unref(reap.pointer);
        Fail(client, ENODEV);
        return;
    }
    // Nothing finished yet: hold the reap (see kIdleReapDelayUs).
    g_object_ref(client);
    reap.blocking = blocking;
    reap.deadlineUs = NowUs() + kIdleReapDelayUs;
    // m_waiting is keyed by client, so each file has at most one held reap.
    m_waiting[client] = reap;
}

// Writes the block of the client's first Reapable URB into the reap's slot, so the process
// receives its own URB address. The URB's references are then dropped and it is erased, so each
// URB is reaped once; the reap's client reference stays with the caller.
bool UsbfsNode::DeliverLocked(Reap& reap) {
    for (auto it = m_urbs.begin(); it != m_urbs.end(); ++it) {
        Urb& urb = it->second;
        if (urb.client != reap.client || urb.state != UrbState::Reapable) continue;
        umockdev_ioctl_data_set_ptr(reap.pointer, 0, urb.block);
        umockdev_ioctl_client_complete(reap.client, 0, 0);
        g_object_unref(reap.pointer);
        reap.pointer = nullptr;
        DropUrb(urb);
        m_urbs.erase(it);
        return true;
    }
    return false;
}

// Answers the client's held reap if a URB is now Reapable, releasing the reference taken when it
// was held.
void UsbfsNode::AnswerWaitingLocked(UMockdevIoctlClient* client) {
    auto it = m_waiting.find(client);
    if (it == m_waiting.end()) return;
    if (DeliverLocked(it->second)) {
        g_object_unref(it->second.client);
        m_waiting.erase(it);
    }
}

void UsbfsNode::SetResultLocked(Urb& urb, int status, int actual) {
    // Written through umockdev so that the reap carries them to the process: the block was
    // already synchronised once, when the submission completed.
    umockdev_ioctl_data_update(urb.block, offsetof(usbdevfs_urb, status), reinterpret_cast<guint8*>(&status),
                               sizeof(status));
    umockdev_ioctl_data_update(urb.block, offsetof(usbdevfs_urb, actual_length), reinterpret_cast<guint8*>(&actual),
                               sizeof(actual));
    urb.state = UrbState::Reapable;
}

void UsbfsNode::EndUrbLocked(Urb& urb, int status, int actual) {
    SetResultLocked(urb, status, actual);
    AnswerWaitingLocked(urb.client);  // may hand `urb` over and erase it
}

// Null pointers after release make a second call do nothing.
void UsbfsNode::DropUrb(Urb& urb) {
    if (urb.buffer) g_object_unref(urb.buffer);
    if (urb.block) g_object_unref(urb.block);
    urb.buffer = nullptr;
    urb.block = nullptr;
}

// Marking the URB OnBus keeps it from being handed out twice. An IN transfer gets a zeroed stage
// of wLength bytes to fill; an OUT transfer gets a copy of the wLength bytes after the setup
// packet.
bool UsbfsNode::NextTransfer(Transfer& transfer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [id, urb] : m_urbs) {
        if (urb.state != UrbState::Queued) continue;
        urb.state = UrbState::OnBus;
        transfer.id = id;
        std::memcpy(transfer.setup, urb.buffer->data, 8);
        const size_t stage = static_cast<size_t>(transfer.setup[6] | transfer.setup[7] << 8);
        if (urb.in)
            transfer.data.assign(stage, 0);
        else
            transfer.data.assign(urb.buffer->data + 8, urb.buffer->data + 8 + stage);
        return true;
    }
    return false;
}

void UsbfsNode::Finish(uint64_t id, const ControlOutcome& outcome, const std::vector<uint8_t>& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_urbs.find(id);
    // An unknown id, or a URB already ended by a discard or disconnect, is ignored.
    if (it == m_urbs.end() || it->second.state != UrbState::OnBus) return;
    Urb& urb = it->second;
    switch (outcome.kind) {
        case ControlOutcome::Kind::Done: {
            const uint32_t wLength = static_cast<uint32_t>(urb.buffer->data[6] | urb.buffer->data[7] << 8);
            // Bytes moved are the least of the reported length, wLength and the data given: a
            // 64-byte request answered with 18 bytes moves 18, and with SHORT_NOT_OK it ends with
            // -EREMOTEIO.
            uint32_t moved = std::min(outcome.length, wLength);
            moved = std::min<uint32_t>(moved, static_cast<uint32_t>(data.size()));
            // Only IN data is written back, into the process's buffer after the setup packet.
            if (urb.in && moved)
                umockdev_ioctl_data_update(urb.buffer, 8, const_cast<guint8*>(data.data()), static_cast<int>(moved));
            const bool shortIn = urb.in && moved < wLength;
            EndUrbLocked(urb, shortIn && urb.shortNotOk ? -EREMOTEIO : 0, static_cast<int>(moved));
            break;
        }
        case ControlOutcome::Kind::Stall:
            // A stall ends with -EPIPE; no answer ends with -EPROTO.
            EndUrbLocked(urb, -EPIPE, 0);
            break;
        case ControlOutcome::Kind::NoAnswer:
            EndUrbLocked(urb, -EPROTO, 0);
            break;
        case ControlOutcome::Kind::Never:
            // The URB stays pending; only a discard, a disconnect or its file's close ends it.
            urb.state = UrbState::Never;
            break;
    }
}

void UsbfsNode::Disconnect() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first call acts; later calls do nothing.
    if (!m_connected) return;
    m_connected = false;
    // The host controller flushes the endpoint: every URB not yet complete ends.
    for (auto& [id, urb] : m_urbs) {
        if (urb.state != UrbState::Reapable) SetResultLocked(urb, -ESHUTDOWN, 0);
    }
    // A waiting reap takes its file's first URB, or learns that the device is gone.
    for (auto& [client, reap] : m_waiting) {
        // Every held reap is answered here, blocking or not.
        if (!DeliverLocked(reap)) {
            g_object_unref(reap.pointer);
            Fail(reap.client, ENODEV);
        }
        g_object_unref(reap.client);
    }
    m_waiting.clear();
}

// Forgets closed files, then answers non-blocking reaps whose hold has passed with EAGAIN;
// blocking reaps stay until a URB ends or the device leaves.
void UsbfsNode::Tick() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ForgetClosedLocked(nullptr);
    const int64_t now = NowUs();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        Reap& reap = it->second;
        if (reap.blocking || reap.deadlineUs > now) {
            ++it;
            continue;
        }
        g_object_unref(reap.pointer);
        Fail(reap.client, EAGAIN);
        g_object_unref(reap.client);
        it = m_waiting.erase(it);
    }
}

int UsbfsNode::OpenFiles() {
    std::lock_guard<std::mutex> lock(m_mutex);
    int open = 0;
    // Files closed but not yet forgotten by Tick are not counted.
    for (UMockdevIoctlClient* client : m_clients) open += umockdev_ioctl_client_get_connected(client) ? 1 : 0;
    return open;
}

bool UsbfsNode::FirstOpen(std::chrono::steady_clock::time_point& when) {
    std::lock_guard<std::mutex> lock(m_mutex);
    when = m_firstOpen;
    // False while the file has never been opened, and `when` then holds whatever m_firstOpen was
    // set to at construction.
    return m_opens > 0;
}

std::vector<unsigned long> UsbfsNode::Unhandled() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy of every refused request code in arrival order, repeats included.
    return m_unhandled;
}

}  // namespace usbtest
