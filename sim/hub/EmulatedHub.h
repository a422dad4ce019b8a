#pragma once
// An emulated USB 2.0 hub controller with the maker's vendor command set: ROM code and flash
// firmware, NOR flash (one or two banks), a register space, an I2C bus with a small EEPROM,
// resets that make it leave and re-enumerate, selective suspend, a timing model on the
// virtual clock, and injected faults. The simulated driver hands it the control transfers
// the plug-in sends; the simulated device tree follows its bus events.
//
// Thread safety: every public operation may be called from any thread. Bus events are
// delivered to listeners from clock callbacks (on the thread that advanced the clock),
// outside the hub's lock. Destroy the hub only while no thread advances its clock.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/clock/VirtualClock.h"
#include "sim/hub/FirmwareImage.h"
#include "sim/hub/HubFault.h"
#include "sim/hub/HubTiming.h"
#include "sim/hub/NorFlash.h"

namespace sim {

// The maker's USB vendor ID that the vendor-mode request carries in wIndex (the plug-in's
// build constant hubproto::kMakerVendorId has the same value).
constexpr uint16_t kDefaultMakerVendorId = 0x2E8A;

struct HubConfig {
    uint16_t vid = 0x2E8A;
    uint16_t pid = 0x5411;         // product ID of the flash firmware
    uint16_t romPid = 0;           // product ID while running ROM code; 0: the same as pid
    uint16_t bcdDevice = 0x0100;   // device release (REV_ of the hardware IDs)
    uint8_t deviceProtocol = 2;    // 1: single TT, 2: multiple TTs
    // Flash contents at start, from offset 0 of bank 0. When empty, an image made with
    // MakeFirmwareImage(version) is used; with version 0 as well the flash is blank. The flash
    // firmware starts only from a whole image (see FirmwareImage.h: its length field).
    std::vector<uint8_t> image;
    uint16_t version = 0x0100;
    uint32_t flashSize = 0x20000;  // bytes per bank; grown to hold `image`
    bool romCode = false;          // start running ROM code (always so with no image in flash)
    bool dualBank = false;         // two banks: writes go to the bank that is not running
    bool selfCheck = true;         // the hub offers the flash self-check
    bool oldHub = false;           // older class: the firmware reset takes option 2, not 0
    bool companion = false;        // has a SuperSpeed companion (for the device tree only)
    bool suspendEnabled = true;    // power-saving permission (selective suspend) at start
    bool kernelVersion = false;    // the firmware's version lies at the kernel-version offset
    uint16_t makerVendorId = kDefaultMakerVendorId;
    std::string productString = "VX HUB";  // string descriptor 0x34
    uint8_t eepromAddress = 0x50;          // 7-bit I2C address of the EEPROM
    uint32_t eepromSize = 256;
    HubTiming timing;
    std::vector<HubFault> faults;
};

enum class HubResult {
    Ok,
    Stall,      // the hub refused the request (or the transfer was malformed)
    Timeout,    // the hub did not complete it within the timeout
    NoDevice,   // no hub on the bus, or it does not answer (restarting, power cut)
    Suspended,  // the hub is selectively suspended or still resuming
};
const char* HubResultName(HubResult result);

enum class BusEvent { Left, Arrived };

// One request that reached ControlTransfer.
struct HubRequestRecord {
    std::string name;  // "WriteFlash", "GetDescriptor", "Unknown", ...
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
    HubResult result = HubResult::Ok;
    uint64_t atMs = 0;  // virtual time when it arrived
};

class EmulatedHub {
public:
    using Listener = std::function<void(BusEvent)>;

    // The hub is on the bus from the start, without an Arrived event.
    EmulatedHub(VirtualClock& clock, HubConfig config);
    ~EmulatedHub();
    EmulatedHub(const EmulatedHub&) = delete;
    EmulatedHub& operator=(const EmulatedHub&) = delete;

    // One control transfer on endpoint 0. `setup` is the 8-byte setup packet (little-endian
    // fields); `data` the data stage buffer and `length` its size on input. An OUT data stage
    // sends wLength bytes, an IN one returns at most wLength; a buffer that cannot hold
    // wLength bytes makes the transfer fail as Stall without reaching the hub. On return
    // `length` is the count of bytes transferred (0 on failure). `timeoutMs` 0 waits without
    // limit. The transfer's modelled time advances the clock before the call returns, and a
    // request that would take longer than its timeout returns Timeout after the timeout.
    HubResult ControlTransfer(const uint8_t setup[8], uint8_t* data, uint32_t& length, uint32_t timeoutMs);

    // Bus state at the current virtual time.
    bool OnBus();
    bool InRomCode();
    uint16_t Vid();
    uint16_t ActivePid();  // romPid while in ROM code (when set), else pid
    uint16_t Rev();
    uint16_t RunningVersion();  // version of the running flash firmware; 0 in ROM code
    int RunningBank();          // bank the flash firmware runs from (or will boot first)
    uint32_t Enumerations();    // arrivals after leaving the bus, since construction
    const HubConfig& Config() const { return m_config; }

    // Bus events (leave, arrive). Returns an id for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int id);
    // Takes the hub off the bus now (cable pulled) / puts it back (it arrives after its boot
    // and enumeration time, in the mode its flash allows).
    void Unplug();
    void Plug();

    // Selective suspend: while permitted, the hub suspends after the idle time without a
    // request and answers nothing until the permission is switched off (it then resumes).
    void SetPowerSavingEnabled(bool enabled);
    bool PowerSavingEnabled();
    bool Suspended();

    // Faults added after construction; false when the fault cannot apply to the request.
    bool AddFault(const HubFault& fault);

    // Inspection for tests.
    std::vector<uint8_t> Flash(int bank = -1);  // -1: the bank flash requests address now
    std::vector<HubRequestRecord> Requests();
    void ClearRequests();
    uint8_t Register(uint16_t address);
    std::vector<uint8_t> Eeprom();
    uint8_t DLSlaveAddr();
    uint8_t DLMode();
    uint8_t VendorMode();
    // Erase and write requests a single-bank hub carried out on the flash it was running its
    // firmware from (each one destroys that firmware); 0 on a sound update.
    uint32_t RunningFlashChanges();
    // Requests of this name that reached the hub so far (the count a fault's occurrence uses).
    uint32_t RequestCount(const std::string& name);

    // Persist / restore the flash banks, the running bank, the power-saving permission and the
    // EEPROM. LoadState is a power-up for scene set-up: the hub is then on the bus running the
    // flash firmware when a bank passes the boot check, else ROM code (the mode in the file is
    // not restored), without bus events. Both false on any I/O or format error (LoadState then
    // leaves the hub unchanged).
    // The file is read only when it is a regular file (not a link, FIFO or device) of exactly
    // the size this hub's layout gives; it is written through a new file renamed over the
    // name, never through a link. `reason` (optional) says why an operation failed.
    bool SaveState(const std::string& path, std::string* reason = nullptr);
    bool LoadState(const std::string& path, std::string* reason = nullptr);

    // The virtual time the hub itself has spent so far: its modelled request times, and for
    // every reset the time to leave the bus, to boot and to be enumerated again.
    uint64_t ModelledWorkUs();

private:
    enum class Phase { Running, Resetting, Away };
    struct Outcome;

    Outcome Serve(const uint8_t setup[8], uint8_t* data, uint32_t& length, uint32_t timeoutMs);
    void ServeVendor(const HubRequestRecord& req, uint8_t* data, const HubFaultKind* fault, Outcome& out);
    void ServeStandard(const HubRequestRecord& req, uint8_t* data, Outcome& out);
    void ServeReset(bool toFlash, const HubFaultKind* fault, Outcome& out);
    bool FaultFires(const std::string& name, HubFaultKind& kind);
    void BuildStatus(uint8_t status[20]) const;
    bool IsSuspendedLocked(uint64_t nowUs) const;
    uint16_t PidLocked() const;
    int TargetBankIndex() const;
    NorFlash& TargetBank() { return m_banks[TargetBankIndex()]; }
    static bool Bootable(const NorFlash& bank);
    uint64_t StateFileSize() const;
    void Boot(bool preferFlash);
    void NoteRunningFlashChange();
    void ResetVolatile();
    void ScheduleLeave(uint64_t atUs, bool comeBack, bool preferFlash);
    void ScheduleArrive(uint64_t atUs);
    void Forget(VirtualClock::EventId id);
    void Notify(BusEvent event);
    uint64_t DataStageUs(uint32_t bytes) const;

    VirtualClock& m_clock;
    HubConfig m_config;
    std::mutex m_mutex;

    Phase m_phase = Phase::Running;
    bool m_rom = false;
    int m_bootBank = 0;
    int m_freshBank = -1;  // bank programmed since the last boot, started first when whole
    uint16_t m_runningVersion = 0;
    uint32_t m_enumerations = 0;
    uint64_t m_workUs = 0;
    uint32_t m_runningFlashChanges = 0;
    NorFlash m_banks[2];

    uint8_t m_mode = 0;  // vendor-command mode
    std::vector<uint8_t> m_regs;
    uint64_t m_eraseArmedUs = 0;  // when the erase-enable bit was set (erase allowed 20 ms later)
    uint8_t m_dlSlaveAddr = 0;
    uint8_t m_dlMode = 0;
    bool m_i2cConfigured = false;
    std::vector<uint8_t> m_eeprom;
    std::map<uint16_t, std::vector<uint8_t>> m_blocks;

    bool m_powerSaving = true;
    uint64_t m_lastActivityUs = 0;
    uint64_t m_resumeEndUs = 0;

    std::vector<HubFault> m_faults;
    std::map<std::string, uint32_t> m_counts;
    std::vector<HubRequestRecord> m_requests;

    std::vector<VirtualClock::EventId> m_pending;
    std::map<int, Listener> m_listeners;
    int m_nextListener = 1;
};

}  // namespace sim
