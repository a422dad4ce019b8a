#pragma once
// The process-wide sender of the hub's vendor requests. It holds the access object of the
// running device operation (registered by the operation's start, cleared at its end; not
// owned) and encodes every request byte for byte. All senders return the access layer's
// 32-bit result: 0 on success, else the error code of the first failed request;
// hubproto::kErrNoAccess when no access object is registered; hubproto::kErrInvalidParameter
// when a length or address range is outside the request's limit (nothing is sent then).
// Requests are sent synchronously on the calling thread; there is no lock.
#include <cstdint>

#include "plugin/engine/HubProtocol.h"

class IPropertyEx;

class CRequestCMD {
public:
    // The single instance, created on first use and destroyed at process exit.
    static CRequestCMD* GetInstance();

    CRequestCMD(const CRequestCMD&) = delete;
    CRequestCMD& operator=(const CRequestCMD&) = delete;
    virtual ~CRequestCMD() = default;

    void SetPropertyEx(IPropertyEx* property) { m_pProperty = property; }
    IPropertyEx* GetPropertyEx() const { return m_pProperty; }

    // Firmware reset into ROM code (uOption 0 standard hub, 2 older hub), each with its line.
    uint32_t Vq_FWReset(uint16_t uOption);
    uint32_t Vq_FWReset(uint16_t uOption, uint16_t Index);
    // Download slave address and its mode (wValue = bySlaveAddr * 256 + mode), with its line.
    uint32_t Vq_SetDLSlaveAddr(uint8_t mode, uint8_t bySlaveAddr);
    // n bytes at a flash address, split into requests of at most 4096 bytes; stops at the
    // first failure. n = 0 sends nothing and returns 0. Refused when address + n wraps.
    uint32_t Vq_WriteFlash(uint32_t address, const uint8_t* data, uint32_t n);
    uint32_t Vq_ReadFlash(uint32_t address, uint8_t* buffer, uint32_t n);

    // Single requests.
    uint32_t VqHub_SetVdCmd(uint8_t mode);
    // Zero-fills `status` first.
    uint32_t VqHub_GetStatus(HubStatus* status);
    uint32_t VqHub_ReadReg(uint16_t reg, void* buffer, uint16_t n);
    uint32_t VqHub_WriteReg(uint16_t reg, const void* data, uint16_t n);
    // 1 to 4096 bytes.
    uint32_t VqHub_WriteFlash(uint32_t address, const uint8_t* data, uint32_t n);
    uint32_t VqHub_ReadFlash(uint32_t address, uint8_t* buffer, uint32_t n);
    uint32_t VqHub_EraseFlash();
    uint32_t VqHub_Reset2Flash();
    uint32_t VqHub_VerifyFlash();
    // Data stage: word low, word high, n, then n bytes; n at most 61.
    uint32_t VqHub_BlockWrite(uint8_t first, uint8_t second, uint16_t word, const void* data, uint8_t n,
                              uint32_t timeout);
    uint32_t VqHub_BlockRead(uint8_t first, uint8_t second, uint16_t word, void* data, uint8_t n, uint32_t timeout);
    // The I2C requests travel as raw setup packets; `setup` receives the packet sent (for the
    // caller's failure line).
    uint32_t VqHub_I2CConfig(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t setup[8]);
    uint32_t VqHub_I2CWrite(uint32_t address, const void* data, uint16_t n, uint8_t setup[8]);
    uint32_t VqHub_I2CRead(uint32_t address, void* data, uint16_t n, uint8_t setup[8]);

private:
    CRequestCMD() = default;
    uint32_t Send(uint8_t type, uint8_t request, uint16_t wValue, uint16_t wIndex, void* buffer, uint32_t n,
                  uint32_t timeout = hubproto::kTimeoutMs);
    // One flash request per block of at most 4096 bytes.
    template <typename Block>
    uint32_t SplitBlocks(uint32_t address, uint32_t n, Block block);

    IPropertyEx* m_pProperty = nullptr;
};
