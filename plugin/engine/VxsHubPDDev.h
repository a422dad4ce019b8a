#pragma once
// The hub device's common part: the state table (it owns the five states, keyed by
// StateKey), the identification data the matchers read, forwarding of the flash operations
// to the current state, the ROM-code probe and the read-back comparison. Abstract: the
// operations that talk to the hub (slots 46-57 except 53) come from CUSBDev.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plugin/api/IDev.h"
#include "plugin/engine/State.h"

class CVxsHubPDDev : public IDev {
public:
    // Creates the five states in key order and makes Offline current.
    CVxsHubPDDev();
    CVxsHubPDDev(const CVxsHubPDDev&) = delete;
    CVxsHubPDDev& operator=(const CVxsHubPDDev&) = delete;
    // Deletes the states, then the image reader.
    ~CVxsHubPDDev() override;

    void SetState(CState* state) override;
    CState* GetState() override;
    CState* FindState(int key) override;

    // The ID list: (vid, pid) pairs in the order added.
    void AddVidPid(int pid, int vid) override;
    void RemoveVidPid(int pid, int vid) override;
    bool GetVidPid(int* pid, int* vid, const uint32_t* index) override;

    void SetLocation(const char16_t* location) override;
    void SetTopo(int level, int port) override;
    std::u16string GetLocation() override;
    int GetLevel() override;
    int GetPort() override;

    // A firmware reset whatever the state.
    bool ForceReset2Rom() override;
    // Forwarded to the current state.
    bool Reset2Rom() override;
    bool Reset2Flash() override;
    bool WriteFlash() override;
    bool CheckFlash() override;
    bool DevReadVersion(uint16_t* version) override;
    bool DevErase() override;
    bool IsOnline() override;
    bool IsOffline() override;

    // Asks this device's IsRomCode and moves `target`'s state with ToRomMode or ToFlashMode
    // (only an Unknown state moves).
    void JudgeCodeMode(IDev* target) override;
    // Replaces the image reader with a CHubFwFinder for `path`, bounded to the image size
    // that fits the flash address space from the flash base.
    void CreateFwFinder(const std::string& path) override;
    void ResetState() override;

    // Slot 46: whether the status says dual-bank flash (a failed status request: no).
    virtual bool IsDualBank() = 0;
    // Slot 47: whether the hub runs ROM code (a failed status request: no).
    virtual bool IsRomCode() = 0;
    // Slot 48: asked first by Reset2RomEx.
    virtual bool CanReset2Rom() = 0;
    // Slots 49, 50: send the reset; on acceptance the current state's OnReset (-> Wait).
    virtual bool Reset2RomEx() = 0;
    virtual bool Reset2FlashEx() = 0;
    // Slot 51: writes `image` from flash base with progress; slot 52 reads the image's size
    // back into `buffer`, which must be at least that large.
    virtual bool WriteFlashEx(const std::vector<uint8_t>& image) = 0;
    virtual bool ReadFlashEx(std::vector<uint8_t>& buffer) = 0;
    // Slot 53: reads the image back and compares it byte for byte.
    virtual bool CheckFlashWithCmp();
    // Slot 54: the hub's self-check when its status offers one, else CheckFlashWithCmp.
    virtual bool CheckFlashEx() = 0;
    // Slot 55: the running firmware version from the status record.
    virtual bool ReadVersionEx(uint16_t* version) = 0;
    // Slot 56: the erase sequence.
    virtual bool EraseFlashEx() = 0;
    // Slot 57: the vendor-command mode request.
    virtual bool SetVdCmd(uint8_t mode) = 0;

    uint32_t GetDevInst() const { return m_DevInst; }
    uint32_t GetOldSSValue() const { return m_dwOldSSValue; }

protected:
    // "current state is %s\n" (level 0) under `place`.
    void LogCurrentState(const char* place);

    std::map<int, CState*> m_mapState;
    uint32_t m_DevInst = 0;
    int32_t m_nVid = 0;
    int32_t m_nPid = 0;
    std::vector<std::pair<int32_t, int32_t>> m_vecVidPid;  // (vid, pid)
    int32_t m_nLevel = 0;
    int32_t m_nPort = 0;
    std::u16string m_wstrLocation;
    uint32_t m_dwOldSSValue = 0;
};
