#include "plugin/engine/RequestCMD.h"

#include <cstring>

#include "common/Msg.h"
#include "plugin/access/IPropertyEx.h"

using namespace hubproto;

namespace {

uint16_t Low16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
uint16_t High16(uint32_t v) { return static_cast<uint16_t>(v >> 16); }

// True when [address, address + n) stays inside the 32-bit flash address space.
bool RangeFits(uint32_t address, uint32_t n) { return n <= UINT32_MAX - address + 1ull; }

void FillSetup(uint8_t setup[8], uint8_t type, uint8_t request, uint16_t wValue, uint16_t wIndex, uint16_t wLength) {
    setup[0] = type;
    setup[1] = request;
    setup[2] = static_cast<uint8_t>(wValue);
    setup[3] = static_cast<uint8_t>(wValue >> 8);
    setup[4] = static_cast<uint8_t>(wIndex);
    setup[5] = static_cast<uint8_t>(wIndex >> 8);
    setup[6] = static_cast<uint8_t>(wLength);
    setup[7] = static_cast<uint8_t>(wLength >> 8);
}

}  // namespace

CRequestCMD* CRequestCMD::GetInstance() {
    static CRequestCMD instance;
    return &instance;
}

uint32_t CRequestCMD::Send(uint8_t type, uint8_t request, uint16_t wValue, uint16_t wIndex, void* buffer, uint32_t n,
                           uint32_t timeout) {
    if (m_pProperty == nullptr) return kErrNoAccess;
    return m_pProperty->Vq_SendVDCmd(type, request, wValue, wIndex, buffer, n, timeout);
}

uint32_t CRequestCMD::Vq_FWReset(uint16_t uOption) {
    CMsg::GetInstance()->Print(kLevelDetail, "CRequestCMD::Vq_FWReset", "VqHub_FWReset(USHORT uOption=0x%02x)\n ",
                               uOption);
    return Send(kTypeOut, kFwReset, uOption, 0, nullptr, 0);
}

uint32_t CRequestCMD::Vq_FWReset(uint16_t uOption, uint16_t Index) {
    CMsg::GetInstance()->Print(kLevelDetail, "CRequestCMD::Vq_FWReset",
                               "VqHub_FWReset(USHORT uOption=0x%02x ,Index = 0x%02x)\n", uOption, Index);
    return Send(kTypeOut, kFwReset, uOption, Index, nullptr, 0);
}

uint32_t CRequestCMD::Vq_SetDLSlaveAddr(uint8_t mode, uint8_t bySlaveAddr) {
    CMsg::GetInstance()->Print(kLevelDetail, "CRequestCMD::Vq_SetDLSlaveAddr",
                               "VqHub_SetDLSlaveAddr -> mode=%d, bySlaveAddr=%d\n", mode, bySlaveAddr);
    return Send(kTypeOut, kSetDLSlaveAddr, static_cast<uint16_t>(bySlaveAddr << 8 | mode), 0, nullptr, 0);
}

template <typename Block>
uint32_t CRequestCMD::SplitBlocks(uint32_t address, uint32_t n, Block block) {
    if (!RangeFits(address, n)) return kErrInvalidParameter;
    uint32_t done = 0;
    while (n - done > kFlashBlock) {
        uint32_t r = block(address + done, done, kFlashBlock);
        if (r != 0) return r;
        done += kFlashBlock;
    }
    if (n == done) return 0;
    return block(address + done, done, n - done);
}

uint32_t CRequestCMD::Vq_WriteFlash(uint32_t address, const uint8_t* data, uint32_t n) {
    return SplitBlocks(address, n, [&](uint32_t at, uint32_t offset, uint32_t len) {
        return VqHub_WriteFlash(at, data + offset, len);
    });
}

uint32_t CRequestCMD::Vq_ReadFlash(uint32_t address, uint8_t* buffer, uint32_t n) {
    return SplitBlocks(address, n, [&](uint32_t at, uint32_t offset, uint32_t len) {
        return VqHub_ReadFlash(at, buffer + offset, len);
    });
}

uint32_t CRequestCMD::VqHub_SetVdCmd(uint8_t mode) {
    return Send(kTypeOut, kSetVdCmd, mode, kMakerVendorId, nullptr, 0);
}

uint32_t CRequestCMD::VqHub_GetStatus(HubStatus* status) {
    if (status == nullptr) return kErrInvalidParameter;
    *status = HubStatus{};
    return Send(kTypeIn, kGetStatus, 0, 0, status->bytes, HubStatus::kSize);
}

uint32_t CRequestCMD::VqHub_ReadReg(uint16_t reg, void* buffer, uint16_t n) {
    if (buffer == nullptr && n != 0) return kErrInvalidParameter;
    return Send(kTypeIn, kReadReg, 0, reg, buffer, n);
}

uint32_t CRequestCMD::VqHub_WriteReg(uint16_t reg, const void* data, uint16_t n) {
    if (data == nullptr && n != 0) return kErrInvalidParameter;
    return Send(kTypeOut, kWriteReg, 0, reg, const_cast<void*>(data), n);
}

uint32_t CRequestCMD::VqHub_WriteFlash(uint32_t address, const uint8_t* data, uint32_t n) {
    if (data == nullptr || n == 0 || n > kFlashBlock || !RangeFits(address, n)) return kErrInvalidParameter;
    return Send(kTypeOut, kWriteFlash, Low16(address), High16(address), const_cast<uint8_t*>(data), n);
}

uint32_t CRequestCMD::VqHub_ReadFlash(uint32_t address, uint8_t* buffer, uint32_t n) {
    if (buffer == nullptr || n == 0 || n > kFlashBlock || !RangeFits(address, n)) return kErrInvalidParameter;
    return Send(kTypeIn, kReadFlash, Low16(address), High16(address), buffer, n);
}

uint32_t CRequestCMD::VqHub_EraseFlash() { return Send(kTypeOut, kEraseFlash, 0, 0, nullptr, 0); }

uint32_t CRequestCMD::VqHub_Reset2Flash() { return Send(kTypeOut, kReset2Flash, 0x0101, 0, nullptr, 0); }

uint32_t CRequestCMD::VqHub_VerifyFlash() { return Send(kTypeOut, kVerifyFlash, 1, 0, nullptr, 0, kVerifyTimeoutMs); }

uint32_t CRequestCMD::VqHub_BlockWrite(uint8_t first, uint8_t second, uint16_t word, const void* data, uint8_t n,
                                       uint32_t timeout) {
    if (n > kBlockWriteMax) {
        CMsg::GetInstance()->Print(kLevelError, "CRequestCMD::VqHub_BlockWrite",
                                   "Block Write Fail,Data Length is > %u,Value:%d\n", kBlockWriteMax, n);
        return kErrInvalidParameter;
    }
    if (data == nullptr && n != 0) return kErrInvalidParameter;
    uint8_t stage[64] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), n};
    if (n != 0) std::memcpy(stage + 3, data, n);
    return Send(kTypeOut, kBlockWrite, static_cast<uint16_t>(second << 8 | first), 0, stage, n + 3u, timeout);
}

uint32_t CRequestCMD::VqHub_BlockRead(uint8_t first, uint8_t second, uint16_t word, void* data, uint8_t n,
                                      uint32_t timeout) {
    if (data == nullptr && n != 0) return kErrInvalidParameter;
    return Send(kTypeIn, kBlockRead, static_cast<uint16_t>(second << 8 | first), word, data, n, timeout);
}

uint32_t CRequestCMD::VqHub_I2CConfig(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t setup[8]) {
    FillSetup(setup, kTypeOut, kI2CConfig, static_cast<uint16_t>(p1 << 8 | p2), static_cast<uint16_t>(0x8000 | p3 | 0x80),
              0);
    if (m_pProperty == nullptr) return kErrNoAccess;
    return m_pProperty->Vq_ControlNoData(setup);
}

uint32_t CRequestCMD::VqHub_I2CWrite(uint32_t address, const void* data, uint16_t n, uint8_t setup[8]) {
    FillSetup(setup, kTypeOut, kI2CWrite, Low16(address), High16(address), n);
    if (m_pProperty == nullptr) return kErrNoAccess;
    return m_pProperty->Vq_ControlOut(setup, data);
}

uint32_t CRequestCMD::VqHub_I2CRead(uint32_t address, void* data, uint16_t n, uint8_t setup[8]) {
    FillSetup(setup, kTypeIn, kI2CRead, Low16(address), High16(address), n);
    if (m_pProperty == nullptr) return kErrNoAccess;
    return m_pProperty->Vq_ControlIn(setup, data);
}
