/*
 * Emulates the proxy driver's control device on Linux. Control dispatches three I/O control codes,
 * each taking a 40-byte record copied from the caller. Open maps a new proxy handle to a device
 * node handle the pipe knows. Send looks up the proxy, decodes the request block the record points
 * to into a setup packet and runs one control transfer. Close drops the mapping. The proxy map is
 * the only state kept between calls, and DeviceClosed prunes it when a node is closed, so later
 * sends fail with kInvalidHandle.
 */
#include "platform/linux/ProxyChannel.h"

#include <libusb.h>

#include <cstring>

#include "platform/LittleEndian.h"

namespace plat::linuxusb {
namespace {

constexpr uint16_t kFunctionControlTransfer = 0x0008;
constexpr uint16_t kFunctionGetDescriptor = 0x000B;
constexpr uint16_t kFunctionVendorDevice = 0x0017;
constexpr uint32_t kFlagIn = 0x1;
constexpr uint32_t kFlagShortOk = 0x2;
constexpr uint32_t kOpenModeByHandle = 2;

using plat::le::Get16;
using plat::le::Get32;
using plat::le::Get64;
using plat::le::Put32;
using plat::le::Put64;

// A failed transfer as the block's status and the request's error.
struct Failure {
    uint32_t status;
    uint32_t error;
};

// Maps a negative libusb result to a request-block status and the error that Send returns; any
// unlisted code becomes a transaction error with kGenFailure.
Failure FromLibusb(int code) {
    switch (code) {
        case LIBUSB_ERROR_PIPE: return {ProxyChannel::kStatusStall, err::kGenFailure};
        case LIBUSB_ERROR_TIMEOUT: return {ProxyChannel::kStatusCanceled, err::kSemTimeout};
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND: return {ProxyChannel::kStatusDeviceGone, ProxyChannel::kErrorDeviceNotConnected};
        case LIBUSB_ERROR_OVERFLOW: return {ProxyChannel::kStatusBufferOverrun, err::kGenFailure};
        case LIBUSB_ERROR_INVALID_PARAM: return {ProxyChannel::kStatusInvalidParameter, err::kInvalidParameter};
        case LIBUSB_ERROR_ACCESS: return {ProxyChannel::kStatusNotResponding, err::kAccessDenied};
        case LIBUSB_ERROR_INTERRUPTED: return {ProxyChannel::kStatusCanceled, err::kOperationAborted};
        default: return {ProxyChannel::kStatusXactError, err::kGenFailure};
    }
}

}  // namespace

uint32_t ProxyChannel::Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                               uint32_t& returned) {
    returned = 0;
    if (code != kIoctlOpen && code != kIoctlSendUrb && code != kIoctlClose) return 1;  // ERROR_INVALID_FUNCTION
    // Every request, close and send included, must carry exactly one record.
    if (!in || inSize != kRecordSize) return err::kInvalidParameter;
    uint8_t record[kRecordSize];
    // The record is copied first, so the open request still works when out is the same buffer as
    // in.
    std::memcpy(record, in, kRecordSize);
    if (code == kIoctlOpen) {
        if (!out || outSize < kRecordSize) return err::kInvalidParameter;
        if (uint32_t error = Open(record)) return error;
        // Only the open request writes back, and only on success: the record now holding the new
        // proxy handle.
        std::memcpy(out, record, kRecordSize);
        returned = kRecordSize;
        return 0;
    }
    return code == kIoctlSendUrb ? Send(record) : Close(record);
}

void ProxyChannel::DeviceClosed(Handle file) {
    // Erasing through the returned iterator keeps the loop on a valid position after each removal.
    for (auto it = m_proxies.begin(); it != m_proxies.end();) it = it->second == file ? m_proxies.erase(it) : std::next(it);
}

uint32_t ProxyChannel::Open(uint8_t* record) {
    // The open mode is read at offset 36 and the device node handle at offset 8; only opening by
    // handle is accepted.
    if (Get32(record + 36) != kOpenModeByHandle) return err::kInvalidParameter;
    const Handle file = Get64(record + 8);
    if (!m_pipe.IsDevice(file)) return err::kInvalidHandle;
    // Proxy handles start at 0x5000 and step by 0x10, so each open gets a fresh value.
    const Handle proxy = m_nextProxy;
    m_nextProxy += 0x10;
    m_proxies[proxy] = file;
    // The proxy handle goes back at offset 16, where Send and Close look it up.
    Put64(record + 16, proxy);
    return 0;
}

uint32_t ProxyChannel::Close(const uint8_t* record) {
    return m_proxies.erase(Get64(record + 16)) ? 0 : err::kInvalidHandle;
}

uint32_t ProxyChannel::Send(const uint8_t* record) {
    auto it = m_proxies.find(Get64(record + 16));
    if (it == m_proxies.end()) return err::kInvalidHandle;
    // Offset 24 of the record holds the address of the request block in the caller's memory; it is
    // used directly, and the status and length are written back into that same block.
    uint8_t* urb = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Get64(record + 24)));
    if (!urb) return err::kInvalidParameter;
    uint32_t timeoutMs = Get32(record + 32);
    // A block with no time-out gets the default, because IControlPipe requires a nonzero value.
    if (timeoutMs == 0) timeoutMs = kDefaultTimeoutMs;

    // Fields read from the block: function at 2, transfer flags at 0x20, length at 0x24, buffer
    // address at 0x28, and the function-specific part from 0x80.
    const uint16_t function = Get16(urb + 2);
    const uint32_t flags = Get32(urb + 0x20);
    const uint32_t length = Get32(urb + 0x24);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Get64(urb + 0x28)));
    const uint8_t* tail = urb + 0x80;
    bool in = (flags & kFlagIn) != 0;
    bool shortOk = (flags & kFlagShortOk) != 0;

    SetupPacket setup;
    // A block whose size field is not 136 is still decoded but marked invalid, so it gets
    // kStatusInvalidParameter and no transfer.
    bool valid = Get16(urb) == kUrbSize;
    bool known = true;
    switch (function) {
        case kFunctionVendorDevice:
        case kFunctionControlTransfer:
            // A vendor block adds vendor type, device recipient and the direction of the transfer
            // flags to its request type byte; either way the byte must agree on the direction.
            setup.requestType = function == kFunctionVendorDevice
                                    ? static_cast<uint8_t>(0x40 | (in ? 0x80 : 0) | tail[0])
                                    : tail[0];
            setup.request = tail[1];
            setup.value = Get16(tail + 2);
            setup.index = Get16(tail + 4);
            // For example, a vendor block with the IN flag and tail[0] = 0 gets 0xC0 and passes; a
            // plain control transfer whose byte lacks bit 7 while the IN flag is set fails.
            valid = valid && ((setup.requestType & 0x80) != 0) == in;
            break;
        case kFunctionGetDescriptor:
            setup.requestType = 0x80;
            setup.request = 0x06;                                  // GET_DESCRIPTOR
            // For example, tail[2] = 0 and tail[3] = 1 give value 0x0100.
            setup.value = static_cast<uint16_t>(tail[3] << 8 | tail[2]);  // type, index
            setup.index = Get16(tail + 4);                          // language
            in = shortOk = true;  // the stack reads descriptors and allows short answers
            break;
        // An unknown function gets kStatusInvalidFunction rather than kStatusInvalidParameter.
        default: known = valid = false; break;
    }
    // The transfer length travels in the block; a data stage needs a buffer.
    valid = valid && length <= 0xFFFF && (length == 0 || buffer != nullptr);
    // Narrowing to 16 bits is used only when length passed the 0xFFFF check; an invalid block
    // never reaches the transfer.
    setup.length = static_cast<uint16_t>(length);

    uint32_t status = 0, error = 0, transferred = 0;
    if (!valid) {
        status = known ? kStatusInvalidParameter : kStatusInvalidFunction;
        error = err::kInvalidParameter;
    } else {
        int result = m_pipe.ControlTransfer(it->second, setup, buffer, timeoutMs);
        if (result < 0) {
            Failure failure = FromLibusb(result);
            status = failure.status;
            error = failure.error;
        } else {
            // The reported count never exceeds the block's length, even if the pipe reports more.
            transferred = static_cast<uint32_t>(result) > length ? length : static_cast<uint32_t>(result);
            // A short IN transfer gets kStatusDataUnderrun unless short answers are allowed. The
            // error stays 0, so the request succeeds and only the block status shows the
            // shortfall.
            if (in && !shortOk && transferred < length) status = kStatusDataUnderrun;
        }
    }
    // Status at offset 4 and the length field at 0x24 are written on every path; an invalid or
    // failed block reports 0 bytes.
    Put32(urb + 4, status);
    Put32(urb + 0x24, transferred);
    return error;
}

}  // namespace plat::linuxusb
