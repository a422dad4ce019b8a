#pragma once
// The hub device that talks to the hub: every operation that sends a vendor request (through
// CRequestCMD to the access object open at that moment; the callers make sure it is this
// device's hub), arrival and removal, and the two matchers it owns.
#include "plugin/engine/VxsHubPDDev.h"

class CVidPidMatch;
class CTopoMatch;

class CUSBDev : public CVxsHubPDDev {
public:
    CUSBDev() = default;
    // Deletes the two matchers.
    ~CUSBDev() override;

    // Also create the VID/PID matcher (AddVidPid) or the topology matcher (SetLocation,
    // SetTopo) on first use and append it to the matcher list.
    void AddVidPid(int pid, int vid) override;
    void SetLocation(const char16_t* location) override;
    void SetTopo(int level, int port) override;

    // Records the opened hub's device instance; the first form also keeps the
    // selective-suspend setting found before the open, unless one is already recorded.
    // The state moves Offline -> Unknown. True.
    bool Arrive(uint32_t devInst, uint32_t oldSSValue) override;
    bool Arrive(uint32_t devInst) override;
    // Forgets the device instance; switches selective suspend back on when a present hub
    // (not one that is restarting after a reset) had it switched off. The state moves
    // Wait -> Offline. True.
    bool Remove() override;
    bool IsSameDevInst(uint32_t devInst) override;
    // True when the request FAILED, false when the hub accepted it.
    bool SetDLSlaveAddr(uint8_t mode, uint8_t bySlaveAddr) override;

    // The byte at `first` is the first selector. The block write refuses more than 61 bytes
    // (hubproto::kErrInvalidParameter) without sending.
    uint32_t VendorBlockWrite(const uint8_t* first, uint8_t second, uint16_t word, const void* data, uint8_t n,
                              uint32_t timeout) override;
    uint32_t VendorBlockRead(const uint8_t* first, uint8_t second, uint16_t word, void* data, uint8_t n,
                             uint32_t timeout) override;
    // I2C behind the hub; a zero length is refused with 0xFFFFFFFF, failures are logged
    // with the setup packet.
    uint32_t I2CConfigImpl(uint8_t p1, uint8_t p2, uint8_t p3) override;
    uint32_t I2CWriteImpl(uint32_t address, const void* data, uint16_t n) override;
    uint32_t I2CReadImpl(uint32_t address, void* data, uint16_t n) override;

    // Every matcher of the list accepts devInst (asked in order; an empty list accepts).
    bool IsMatch(uint32_t devInst) override;

    bool IsDualBank() override;
    bool IsRomCode() override;
    bool CanReset2Rom() override;
    bool Reset2RomEx() override;
    bool Reset2FlashEx() override;
    bool WriteFlashEx(const std::vector<uint8_t>& image) override;
    bool ReadFlashEx(std::vector<uint8_t>& buffer) override;
    bool CheckFlashEx() override;
    bool ReadVersionEx(uint16_t* version) override;
    bool EraseFlashEx() override;
    bool SetVdCmd(uint8_t mode) override;
    // Slot 58: creates the VID/PID matcher as AddVidPid does and stores the single pair.
    virtual void SetVidPid(int vid, int pid);

protected:
    // Whether an image of `size` bytes fits the 32-bit flash address space from flash base;
    // logs under `place` when it does not.
    bool ImageFits(size_t size, const char* place) const;

private:
    void NeedVidPidMatch();
    void NeedTopoMatch();

    CVidPidMatch* m_pVidPidMatch = nullptr;
    CTopoMatch* m_pTopoMatch = nullptr;
};
