#pragma once
// The hub controller's vendor control requests: their codes, timeouts, limits and the status
// record. Every request is a control transfer on endpoint 0 with a standard setup packet
// (multi-byte fields little-endian); CRequestCMD builds them.
#include <cstdint>

namespace hubproto {

// The maker's USB vendor ID, carried in wIndex of the vendor-mode request (and by the
// Billboard probe). The emulated hub accepts the request only with this value.
constexpr uint16_t kMakerVendorId = 0x2E8A;

constexpr uint8_t kTypeOut = 0x40;  // vendor, host to device, recipient device
constexpr uint8_t kTypeIn = 0xC0;   // vendor, device to host, recipient device

enum Request : uint8_t {
    kFwReset = 0x00,
    kSetVdCmd = 0x02,
    kSetDLSlaveAddr = 0x08,
    kGetStatus = 0x09,
    kReadReg = 0x0D,
    kWriteReg = 0x0E,
    kI2CWrite = 0xC6,
    kWriteFlash = 0xC8,
    kI2CRead = 0xD6,
    kReadFlash = 0xD8,
    kVerifyFlash = 0xD9,
    kBlockWrite = 0xDC,
    kEraseFlash = 0xE8,
    kReset2Flash = 0xE9,
    kBlockRead = 0xEC,
    kI2CConfig = 0xF6,
};

// Vendor-command modes.
constexpr uint8_t kModeLeave = 0;
constexpr uint8_t kModeCommand = 1;
constexpr uint8_t kModeWrite = 3;

constexpr uint32_t kTimeoutMs = 5000;
constexpr uint32_t kVerifyTimeoutMs = 50000;  // the hub's self-check of its whole flash

// Flash transfers move at most this many bytes per request.
constexpr uint32_t kFlashBlock = 4096;
// The block write's data stage (word, count, data) is built in 64 bytes.
constexpr uint32_t kBlockWriteMax = 61;

// Registers touched by the erase sequence.
constexpr uint16_t kRegEraseCtrl = 0xD800;
constexpr uint16_t kRegD820 = 0xD820;
constexpr uint16_t kRegD825 = 0xD825;
constexpr uint16_t kRegD900 = 0xD900;

// The result of a request refused before sending (a length outside its limit, a null buffer
// or an address range that wraps): the system's "invalid parameter" code.
constexpr uint32_t kErrInvalidParameter = 87;
// The result of a request sent while no access object is registered.
constexpr uint32_t kErrNoAccess = 0xFFFFFFFF;

}  // namespace hubproto

// The 20-byte status record of the status request. Only the bits read below mean anything.
struct HubStatus {
    static constexpr uint32_t kSize = 20;
    uint8_t bytes[kSize] = {};

    bool IsDualBank() const { return (bytes[7] & 0x80) != 0; }
    uint16_t Version() const { return static_cast<uint16_t>(bytes[10] << 8 | bytes[11]); }
    bool CanVerifyFlash() const { return (bytes[13] & 0x02) != 0; }
    bool RunsFlash() const { return (bytes[15] & 0x02) != 0; }
};
static_assert(sizeof(HubStatus) == 20);
