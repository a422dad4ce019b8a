#pragma once
// The hub's conditions during an update. The hub device owns one state object per condition
// in its state table (keyed by StateKey), keeps a pointer to the current one and forwards each
// flash operation to it; the state either refuses (a level-1 line "<state> not support ...",
// false) or calls the device operation that does the work and returns its result.
//
// Who may do what:
//                 Offline  Unknown  Rom                    Flash                        Wait
//  Reset2Rom      refuse   refuse   Reset2RomEx            true if dual bank, else      refuse
//                                                          Reset2RomEx
//  Reset2Flash    refuse   refuse   Reset2FlashEx          Reset2FlashEx                refuse
//  WriteFlash     refuse   refuse   WriteFlashEx(image)    WriteFlashEx(image)          refuse
//  CheckFlash     refuse   refuse   CheckFlashWithCmp      CheckFlashEx                 refuse
//  DevReadVersion refuse   refuse   false (RomCode line)   ReadVersionEx                refuse
//  DevErase       refuse   refuse   EraseFlashEx           EraseFlashEx                 refuse
// Transitions (each returns true; every other event returns false and changes nothing):
//  Offline -OnArrive-> Unknown; Unknown -ToRomMode-> Rom; Unknown -ToFlashMode-> Flash;
//  Rom/Flash -OnReset-> Wait; Wait -OnRemove-> Offline. IsOnline: all but Offline.
#include <cstdint>
#include <string>

class CVxsHubPDDev;

// Keys of the device's state table.
enum StateKey : int {
    kStateOffline = 0,
    kStateUnknown = 1,
    kStateRom = 2,
    kStateFlash = 3,
    kStateWait = 4,
};

class CState {
public:
    // `dev` is the owning device; not owned.
    explicit CState(CVxsHubPDDev* dev) : m_strName("BaseState"), m_pDev(dev) {}
    CState(const CState&) = delete;
    CState& operator=(const CState&) = delete;
    virtual ~CState() = default;

    virtual bool Reset2Rom() = 0;
    virtual bool Reset2Flash() = 0;
    virtual bool WriteFlash() = 0;
    virtual bool CheckFlash() = 0;
    virtual bool DevReadVersion(uint16_t* version) = 0;
    virtual bool DevErase() = 0;
    virtual bool OnArrive() = 0;     // the hub has been found and opened
    virtual bool OnRemove() = 0;     // the hub has gone or has been released
    virtual bool ToRomMode() = 0;    // the probe found ROM code
    virtual bool ToFlashMode() = 0;  // the probe found flash firmware
    virtual bool OnReset() = 0;      // the hub has just accepted a reset request
    virtual bool IsOnline() = 0;
    virtual bool IsOffline() = 0;

    // The name used in log lines ("OfflineState", ...).
    const std::string& GetName() const { return m_strName; }

protected:
    // Makes the device's table entry for `key` current; true.
    bool MoveTo(int key);

    std::string m_strName;
    CVxsHubPDDev* m_pDev;
};

// "OfflineState": the hub is not present.
class COfflineState : public CState {
public:
    explicit COfflineState(CVxsHubPDDev* dev);
    bool Reset2Rom() override;
    bool Reset2Flash() override;
    bool WriteFlash() override;
    bool CheckFlash() override;
    bool DevReadVersion(uint16_t* version) override;
    bool DevErase() override;
    bool OnArrive() override;
    bool OnRemove() override;
    bool ToRomMode() override;
    bool ToFlashMode() override;
    bool OnReset() override;
    bool IsOnline() override;
    bool IsOffline() override;
};

// "UnknownState": present and opened, not yet probed.
class CUnknownState : public CState {
public:
    explicit CUnknownState(CVxsHubPDDev* dev);
    bool Reset2Rom() override;
    bool Reset2Flash() override;
    bool WriteFlash() override;
    bool CheckFlash() override;
    bool DevReadVersion(uint16_t* version) override;
    bool DevErase() override;
    bool OnArrive() override;
    bool OnRemove() override;
    bool ToRomMode() override;
    bool ToFlashMode() override;
    bool OnReset() override;
    bool IsOnline() override;
    bool IsOffline() override;
};

// "RomState": the hub runs its ROM code.
class CRomMode : public CState {
public:
    explicit CRomMode(CVxsHubPDDev* dev);
    bool Reset2Rom() override;
    bool Reset2Flash() override;
    bool WriteFlash() override;
    bool CheckFlash() override;
    bool DevReadVersion(uint16_t* version) override;
    bool DevErase() override;
    bool OnArrive() override;
    bool OnRemove() override;
    bool ToRomMode() override;
    bool ToFlashMode() override;
    bool OnReset() override;
    bool IsOnline() override;
    bool IsOffline() override;
};

// "FlashState": the hub runs its flash firmware.
class CFlashMode : public CState {
public:
    explicit CFlashMode(CVxsHubPDDev* dev);
    bool Reset2Rom() override;
    bool Reset2Flash() override;
    bool WriteFlash() override;
    bool CheckFlash() override;
    bool DevReadVersion(uint16_t* version) override;
    bool DevErase() override;
    bool OnArrive() override;
    bool OnRemove() override;
    bool ToRomMode() override;
    bool ToFlashMode() override;
    bool OnReset() override;
    bool IsOnline() override;
    bool IsOffline() override;
};

// "WaitState": a reset was accepted; the hub is expected to leave the bus and come back.
class CWaitState : public CState {
public:
    explicit CWaitState(CVxsHubPDDev* dev);
    bool Reset2Rom() override;
    bool Reset2Flash() override;
    bool WriteFlash() override;
    bool CheckFlash() override;
    bool DevReadVersion(uint16_t* version) override;
    bool DevErase() override;
    bool OnArrive() override;
    bool OnRemove() override;
    bool ToRomMode() override;
    bool ToFlashMode() override;
    bool OnReset() override;
    bool IsOnline() override;
    bool IsOffline() override;
};
