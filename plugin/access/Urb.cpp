#include "plugin/access/Urb.h"

#include <cstring>

#include "platform/LittleEndian.h"

namespace urb {
namespace {

void Start(URB& block, uint16_t function, uint32_t flags, void* buffer, uint32_t length) {
    std::memset(&block, 0, sizeof block);
    block.Length = sizeof(URB);
    block.Function = function;
    block.TransferFlags = flags;
    block.TransferBufferLength = length;
    block.TransferBuffer = reinterpret_cast<uintptr_t>(buffer);
}

using plat::le::Put16;

}  // namespace

void BuildVendorDevice(URB& block, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, void* buffer,
                       uint32_t length) {
    uint32_t flags = kShortTransferOk | ((requestType & 0x80) ? kTransferDirectionIn : 0);
    Start(block, kFunctionVendorDevice, flags, buffer, length);
    block.Tail[0] = requestType;
    block.Tail[1] = request;
    Put16(block.Tail + 2, value);
    Put16(block.Tail + 4, index);
}

void BuildControlTransfer(URB& block, const uint8_t setup[8], void* buffer, bool in) {
    uint32_t length = static_cast<uint32_t>(setup[6]) | static_cast<uint32_t>(setup[7]) << 8;
    Start(block, kFunctionControlTransfer, kDefaultPipeTransfer | (in ? kTransferDirectionIn : 0), buffer, length);
    std::memcpy(block.Tail, setup, 8);
}

void BuildDescriptorRequest(URB& block, uint8_t type, uint8_t index, uint16_t language, void* buffer,
                            uint32_t length) {
    Start(block, kFunctionGetDescriptorFromDevice, 0, buffer, length);
    block.Tail[2] = index;
    block.Tail[3] = type;
    Put16(block.Tail + 4, language);
}

}  // namespace urb
