#pragma once
// The USB request blocks the proxy driver hands to the hub's USB stack: the system's URB in
// its 64-bit layout, 136 bytes, whatever the bitness of the process. The driver receives the
// block's address and works on the caller's memory: the stack writes the status, the count of
// bytes transferred and, for an IN transfer, the data into the block and its buffer.
#include <cstddef>
#include <cstdint>

struct URB {
    uint16_t Length;                // 0x00: always sizeof(URB)
    uint16_t Function;              // 0x02
    uint32_t Status;                // 0x04: set by the USB stack, 0 for success
    uint8_t Reserved08[0x18];       // 0x08: device handle, stack flags, pipe handle
    uint32_t TransferFlags;         // 0x20
    uint32_t TransferBufferLength;  // 0x24: bytes to transfer in; bytes transferred out
    uint64_t TransferBuffer;        // 0x28: address of the data buffer (0 for none)
    uint8_t Reserved30[0x50];       // 0x30: buffer list, link, host-controller area
    uint8_t Tail[8];                // 0x80: the request's own fields (see the builders)
};
static_assert(sizeof(URB) == 136);
static_assert(offsetof(URB, Function) == 0x02);
static_assert(offsetof(URB, Status) == 0x04);
static_assert(offsetof(URB, TransferFlags) == 0x20);
static_assert(offsetof(URB, TransferBufferLength) == 0x24);
static_assert(offsetof(URB, TransferBuffer) == 0x28);
static_assert(offsetof(URB, Tail) == 0x80);

namespace urb {

constexpr uint16_t kFunctionControlTransfer = 0x0008;
constexpr uint16_t kFunctionGetDescriptorFromDevice = 0x000B;
constexpr uint16_t kFunctionVendorDevice = 0x0017;

constexpr uint32_t kTransferDirectionIn = 0x1;
constexpr uint32_t kShortTransferOk = 0x2;
constexpr uint32_t kDefaultPipeTransfer = 0x8;

// A vendor request to the device on the default pipe: Tail holds the request type, request,
// value and index. Short transfers are allowed; bit 7 of requestType makes it an IN transfer.
void BuildVendorDevice(URB& block, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, void* buffer,
                       uint32_t length);
// A control transfer given as a raw setup packet (copied into Tail); its wLength is the
// transfer length. `in` adds the IN direction to the default-pipe flag.
void BuildControlTransfer(URB& block, const uint8_t setup[8], void* buffer, bool in);
// A GET_DESCRIPTOR from the device: Tail holds the descriptor index (0x82), type (0x83) and
// language (0x84). The stack chooses the direction.
void BuildDescriptorRequest(URB& block, uint8_t type, uint8_t index, uint16_t language, void* buffer,
                            uint32_t length);

}  // namespace urb
