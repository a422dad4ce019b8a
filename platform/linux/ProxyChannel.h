#pragma once
// What stands on Linux for the proxy driver's control device: it takes the same three I/O
// control requests with the same 40-byte record (open a device by the handle of its opened
// node, send a USB request block, close), parses the 136-byte request block in the caller's
// memory exactly as the kernel driver would, and performs the control transfer on endpoint 0
// of the device (IControlPipe) without claiming an interface: to the device for a vendor or
// descriptor request, with its own request type for a plain control transfer. The status,
// the count of bytes transferred and any IN data are written back into the caller's block and
// buffer. One channel per open of the control device; proxy handles are the channel's own.
#include <cstdint>
#include <map>

#include "platform/Handle.h"

namespace plat::linuxusb {

// The 8-byte setup packet of a control transfer, in host order.
struct SetupPacket {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
};

// The devices the channel reaches: handles of opened device nodes.
class IControlPipe {
public:
    virtual ~IControlPipe() = default;
    // Whether `file` is an open device node of this process.
    virtual bool IsDevice(Handle file) const = 0;
    // One control transfer on the default pipe of `file`: `data` holds setup.length bytes (OUT)
    // or receives them (IN). The count of bytes transferred (>= 0), or a libusb error code
    // (< 0). `timeoutMs` is never 0.
    virtual int ControlTransfer(Handle file, const SetupPacket& setup, uint8_t* data, uint32_t timeoutMs) = 0;
};

class ProxyChannel {
public:
    static constexpr uint32_t kIoctlClose = 0x222C44;
    static constexpr uint32_t kIoctlSendUrb = 0x222C48;
    static constexpr uint32_t kIoctlOpen = 0x222C4C;
    static constexpr uint32_t kRecordSize = 40;
    static constexpr uint32_t kUrbSize = 136;

    // Request-block status values (written at offset 4 of the block).
    static constexpr uint32_t kStatusStall = 0xC0000004;
    static constexpr uint32_t kStatusNotResponding = 0xC0000005;
    static constexpr uint32_t kStatusBufferOverrun = 0xC000000C;
    static constexpr uint32_t kStatusXactError = 0xC0000011;
    static constexpr uint32_t kStatusDataUnderrun = 0xC0000012;
    static constexpr uint32_t kStatusDeviceGone = 0xC0007000;
    static constexpr uint32_t kStatusCanceled = 0xC0010000;
    static constexpr uint32_t kStatusInvalidFunction = 0x80000200;
    static constexpr uint32_t kStatusInvalidParameter = 0x80000300;
    // The request's error when the device has gone (ERROR_DEVICE_NOT_CONNECTED).
    static constexpr uint32_t kErrorDeviceNotConnected = 1167;
    // The time-out used when a request block carries none (libusb would wait for ever).
    static constexpr uint32_t kDefaultTimeoutMs = 5000;

    explicit ProxyChannel(IControlPipe& pipe) : m_pipe(pipe) {}

    // One I/O control request: 0 or a system error code; `returned` is the count of bytes
    // written to `out` (the record, for the open request).
    uint32_t Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize, uint32_t& returned);
    // Forgets every proxy handle that reaches `file` (its node was closed).
    void DeviceClosed(Handle file);

private:
    uint32_t Open(uint8_t* record);
    uint32_t Send(const uint8_t* record);
    uint32_t Close(const uint8_t* record);

    IControlPipe& m_pipe;
    std::map<Handle, Handle> m_proxies;  // proxy handle -> device node handle
    Handle m_nextProxy = 0x5000;
};

}  // namespace plat::linuxusb
