#pragma once
// CPropertyEx: the device access object. It opens a hub by its device instance through the
// proxy driver (with selective suspend switched off first), carries every control transfer
// to it, switches the hub's power saving off and on (through WMI, or the maker's hub service
// when the process is not elevated) and fronts the driver's installation and removal.
// Contracts of the interface operations are in IPropertyEx.h.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DeviceTree.h"
#include "platform/Handle.h"
#include "plugin/access/IPropertyEx.h"

class CHubLocker;
class CProxyDriver;

class CPropertyEx : public IPropertyEx {
public:
    // The default bound of the wait for the hub service's completion event.
    static constexpr uint32_t kDefaultServiceWaitMs = 30000;
    // Reads of the device descriptor while the hub wakes from suspend (200 ms apart).
    static constexpr int kWakeupReads = 11;

    // Works with the process's proxy driver context, or with `driver`.
    CPropertyEx();
    explicit CPropertyEx(CProxyDriver& driver);
    // The end of the device operation: closes a device still open and switches power saving
    // back on for every hub this object found it on, switched it off and has not switched it
    // on again (when that hub is present).
    ~CPropertyEx() override;
    CPropertyEx(const CPropertyEx&) = delete;
    CPropertyEx& operator=(const CPropertyEx&) = delete;

    // --- IPropertyEx ---
    uint32_t Vq_OpenDeviceByDevInst(DEVINST devInst, int* oldSSValue) override;
    uint32_t Vq_OpenDeviceByDevInst(DEVINST devInst) override;
    uint32_t Vq_CloseDevice() override;
    uint32_t InitProxyDriver() override;
    uint32_t VH_UnInitProxyDriver() override;
    uint32_t Vq_SendVDCmd(uint8_t RequestType, uint8_t Request, uint16_t wValue, uint16_t wIndex, void* buffer,
                          uint32_t dwLength, uint32_t ulTimeout) override;
    uint32_t Vq_ControlNoData(const uint8_t setup[8]) override;
    uint32_t Vq_ControlOut(const uint8_t setup[8], const void* data) override;
    uint32_t Vq_ControlIn(const uint8_t setup[8], void* data) override;
    uint32_t Vq_Speed(int* speed) override;
    int Vq_IsVxHub(DEVINST devInst, int acceptSmBus) override;
    int Vq_IsVxBB(DEVINST devInst) override;
    int Vq_TurnOnSS(DEVINST devInst) override;
    int Vq_TurnOffSS(DEVINST devInst) override;
    uint32_t Hub_SendUrb(URB* urb) override;

    // --- Selective suspend of a hub (1 done, 0 failed) ---
    // Switches the power-management permission of the present device devInst off, 3 tries
    // 1000 ms apart. With `oldSSValue`, records -1 when it was on and 0 when it was off.
    int Vq_TurnOffHubSS(DEVINST devInst, int* oldSSValue = nullptr);
    int Vq_TurnOnHubSS(DEVINST devInst);
    // The WMI switch for a list of device instance IDs; without elevation the hub service's.
    int Wmi_TurnoffSS(const std::vector<std::u16string>& ids, int* oldSSValue = nullptr);
    int Wmi_TurnOnSS(const std::vector<std::u16string>& ids);
    // Hands the switch to the maker's hub service (pipe request, then its completion event,
    // waited for at most ServiceWaitMs()).
    int WaitServiceSwitchSS(const std::vector<std::u16string>& ids, int turnOn);
    // 1 when the process runs elevated (or the system has no elevation).
    int IsRunasAdmin();

    // --- Billboard devices (registry value "DeviceIdleEnabled" and a device restart) ---
    int Vq_TurnOffBBSS(DEVINST devInst, int* oldSSValue = nullptr);
    int Vq_TurnOnBBSS(DEVINST devInst);
    int Vq_DisableAndEnableDevice(DEVINST devInst);

    // Opens the interface `interfaceClass` of devInst's device for reading and writing.
    // 0 (also when the device has no element, leaving *out untouched), 87 for a null out,
    // else the error of the failed step.
    uint32_t GetDevInstInterfaceHandle(DEVINST devInst, const plat::Guid& interfaceClass, plat::Handle* out);

    // The bound of the wait for the hub service (process-wide setting).
    static uint32_t ServiceWaitMs();
    static void SetServiceWaitMs(uint32_t ms);

    // The device record, for inspection.
    struct DeviceRecord {
        plat::Handle hProxy = plat::kNullHandle;
        plat::Handle hDevFile = plat::kNullHandle;
        uint32_t nSpeed = 0;
        uint32_t nPort = 0;
        uint32_t bOpen = 0;
    };
    const DeviceRecord& Record() const { return m_record; }

    // A hub whose power saving this object found on and switched off, and has not switched on
    // again: its device instance ID and the device instance it had then.
    struct PowerSwitched {
        std::u16string id;
        DEVINST devInst = 0;
    };
    const std::vector<PowerSwitched>& PowerSavingToRestore() const { return m_vecPowerToRestore; }
    // Tries of the switch-on at the end of the operation (each with the switch's own 3 tries),
    // 1000 ms apart.
    static constexpr int kRestoreTries = 3;
    static constexpr uint32_t kRestoreRetryMs = 1000;

private:
    friend class CHubLocker;

    uint32_t OpenDevice(DEVINST devInst, int* oldSSValue);
    // Closes the record's handles, if any, and clears it.
    void ReleaseRecord();
    // The switch of one hub. With `found`, tells what the switch-off found: -1 on, 0 off or
    // not known (the hub service switched).
    int TurnHubSS(DEVINST devInst, bool on, int* oldSSValue, int* found = nullptr);
    // Switches power saving on again for the hubs of PowerSavingToRestore that are present.
    void RestorePowerSaving();
    bool IsPowerToRestore(const std::u16string& id) const;
    int WmiSwitch(const std::vector<std::u16string>& ids, bool on, int* oldSSValue);
    int TurnOffBB(DEVINST devInst, int* oldSSValue, bool recording);
    // The descriptor reads on a proxy handle; false on failure (LastError tells why when the
    // driver request failed).
    bool GetDeviceDescriptor(plat::Handle proxy, uint8_t out[18]);
    bool GetStringDescriptor(plat::Handle proxy, uint8_t* out, uint32_t length, uint8_t index, uint16_t language);
    // Opens a channel of its own to devInst's interface: file and proxy handle. False (logged
    // at level 0 under `func`) on failure, with nothing left open.
    bool OpenProbeChannel(DEVINST devInst, const plat::Guid& interfaceClass, plat::Handle& file, plat::Handle& proxy,
                          const char* func);
    void CloseProbeChannel(plat::Handle file, plat::Handle proxy);

    CProxyDriver& m_driver;
    uint32_t m_bWow64 = 0;
    DeviceRecord m_record;
    std::unique_ptr<CHubLocker> m_pOpen;  // the open hub behind m_record
    std::vector<PowerSwitched> m_vecPowerToRestore;
    // What the last WMI switch saw: the "Enable" value found (-1 on, 0 off, kFoundUnknown when
    // no object was read) and whether a switch-on was written.
    static constexpr int kFoundUnknown = 1;
    int m_nFound = kFoundUnknown;
    bool m_bPutOn = false;
    uint32_t m_nArch = 0;  // 1 x86, 2 x64, 0 other; only logged
};

// The port number of a location text ("Port_#0012.Hub_#0003" gives 12): the two characters
// at offsets 8 and 9 of the first "Port_#" (any case), the last two digits of the four-digit
// port field. 0 when there is no such field.
uint32_t PortFromLocation(const std::u16string& text);
// Replaces every occurrence of `from` in `text` by `to`, left to right, resuming after each
// inserted `to`. An empty `from` is logged and changes nothing.
void ReplaceAllString(std::u16string& text, const std::u16string& from, const std::u16string& to);
// The WQL query that finds the power-enable instances of one device instance ID.
std::u16string BuildPowerQuery(const std::u16string& deviceId);
// The hub service's request: operation byte (1 on, 0 off), each ID in UTF-16LE with its
// terminator, then 0x0000. IDs that no longer fit the service's 4096-byte buffer are left out.
std::vector<uint8_t> BuildServiceRequest(const std::vector<std::u16string>& ids, bool turnOn);
