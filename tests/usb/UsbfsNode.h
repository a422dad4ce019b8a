#pragma once
// One device node of the emulated bus as usbfs shows it to a process (/dev/bus/usb/BBB/DDD):
// the node's ioctl requests, handed over by umockdev, are answered as the kernel answers them.
// Control URBs are queued for the testbed's bus thread, which runs each on the device and
// finishes it; reaps hand finished URBs back. A node is one enumeration of a device: when the
// device leaves the bus the node dies (its URBs end with ESHUTDOWN, every later request fails
// with ENODEV), and a device that comes back gets a new node.
//
// Threads: the request handlers run on umockdev's worker thread (a private main context that
// umockdev iterates itself); the bus side (NextTransfer, Finish, Disconnect, Tick) runs on the
// testbed's bus thread. One mutex guards the node's state. A handler never waits: a reap that
// finds nothing to hand back is held for a short delay (or until a URB finishes) and answered
// from the bus thread, so that libusb, which polls the node's file for completions and finds
// it always ready under umockdev, does not spin.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/usb/ControlPipe.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace usbtest {

class UsbfsNode {
public:
    // `wake` is called (on umockdev's worker thread) whenever a URB is queued for the bus.
    UsbfsNode(std::string devnode, std::function<void()> wake);
    ~UsbfsNode();
    UsbfsNode(const UsbfsNode&) = delete;
    UsbfsNode& operator=(const UsbfsNode&) = delete;

    // Connects the node's handler to its device node in `testbed` (before the device is
    // added). False, with umockdev's reason in `error`, when it refuses.
    bool Attach(UMockdevTestbed* testbed, std::string& error);
    const std::string& DevNode() const { return m_devnode; }

    // One control transfer waiting for the bus: the setup packet and the data stage (the OUT
    // bytes, or as many bytes as the IN transfer may return).
    struct Transfer {
        uint64_t id = 0;
        uint8_t setup[8] = {};
        std::vector<uint8_t> data;
    };
    // Takes the oldest queued URB off the queue; false when none waits.
    bool NextTransfer(Transfer& transfer);
    // Ends a transfer taken with NextTransfer: Done copies `data` (IN) and sets the status to
    // 0, Stall to EPIPE, NoAnswer to EPROTO; Never leaves the URB pending until the process
    // discards it. Ignored when the URB is gone meanwhile (discarded, its file closed).
    void Finish(uint64_t id, const ControlOutcome& outcome, const std::vector<uint8_t>& data);
    // The device left the bus.
    void Disconnect();
    // Answers with EAGAIN the non-blocking reaps that found nothing and have waited their delay.
    void Tick();

    // Files open on the node now.
    int OpenFiles();
    // When the node was first opened; false when it never was.
    bool FirstOpen(std::chrono::steady_clock::time_point& when);
    // Requests the node does not emulate, by number, in arrival order.
    std::vector<unsigned long> Unhandled();

private:
    enum class UrbState { Queued, OnBus, Never, Reapable };
    struct Urb {
        uint64_t id = 0;
        UMockdevIoctlClient* client = nullptr;  // identity of the open file
        UMockdevIoctlData* block = nullptr;     // the process's usbdevfs_urb (a reference)
        UMockdevIoctlData* buffer = nullptr;    // its buffer: setup packet and data stage
        UrbState state = UrbState::Queued;
        bool in = false;
        bool shortNotOk = false;
    };
    struct Reap {
        UMockdevIoctlClient* client = nullptr;   // a reference while the reap waits
        UMockdevIoctlData* pointer = nullptr;    // the process's void* that receives the URB
        bool blocking = false;
        int64_t deadlineUs = 0;
    };

    static int OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    static void OnConnected(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    static void OnVanished(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    // Forgets `only` (null: every file no longer open), with its URBs and its waiting reap.
    void ForgetClosedLocked(UMockdevIoctlClient* only);
    void HandleLocked(UMockdevIoctlClient* client);
    void SubmitLocked(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void DiscardLocked(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void ReapLocked(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool blocking);
    // Hands the client's first reapable URB to `reap` and completes the reap; false if none.
    bool DeliverLocked(Reap& reap);
    void AnswerWaitingLocked(UMockdevIoctlClient* client);
    void SetResultLocked(Urb& urb, int status, int actual);
    void EndUrbLocked(Urb& urb, int status, int actual);
    void DropUrb(Urb& urb);

    const std::string m_devnode;
    const std::function<void()> m_wake;
    UMockdevIoctlBase* m_handler = nullptr;
    std::mutex m_mutex;
    bool m_connected = true;
    uint64_t m_nextId = 1;
    std::map<uint64_t, Urb> m_urbs;                     // by id: submission order
    std::map<UMockdevIoctlClient*, Reap> m_waiting;     // one per open file at most
    std::vector<UMockdevIoctlClient*> m_clients;         // every open file not yet forgotten (references)
    int m_opens = 0;
    std::chrono::steady_clock::time_point m_firstOpen;
    std::vector<unsigned long> m_unhandled;
};

}  // namespace usbtest
