#include "sim/hub/EmulatedHub.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "sim/hub/SceneFile.h"

namespace sim {
namespace {

constexpr uint32_t kFlashBlockMax = 4096;
constexpr uint32_t kSectorSize = 0x10000;  // erase granule of the modelled SPI NOR part
constexpr uint32_t kPageSize = 256;
constexpr uint32_t kEepromPage = 8;
constexpr uint32_t kRegSpace = 0x10000;
constexpr uint64_t kEraseSettleUs = 20000;  // the erase-enable bit must settle this long
constexpr uint32_t kBlockWriteMax = 61;
constexpr uint32_t kStatusSize = 20;
constexpr uint32_t kDefaultTimeoutMs = 5000;
const char kStateMagic[8] = {'E', 'M', 'H', 'U', 'B', 'S', 'T', '1'};

// Registers the erase sequence programs, with their power-on values.
constexpr uint16_t kRegEraseCtrl = 0xD800;
constexpr uint16_t kRegEraseMode = 0xD820;
constexpr uint16_t kRegEraseRange = 0xD825;
constexpr uint16_t kRegProtect = 0xD900;

struct RequestName {
    uint8_t type;
    uint8_t request;
    const char* name;
};
const RequestName kRequests[] = {
    {0x40, 0x02, "SetVdCmd"},   {0xC0, 0x09, "GetStatus"},      {0xC0, 0x0D, "ReadReg"},
    {0x40, 0x0E, "WriteReg"},   {0x40, 0xC8, "WriteFlash"},     {0xC0, 0xD8, "ReadFlash"},
    {0x40, 0xE8, "EraseFlash"}, {0x40, 0x00, "FWReset"},        {0x40, 0xE9, "Reset2Flash"},
    {0x40, 0xD9, "VerifyFlash"}, {0x40, 0x08, "SetDLSlaveAddr"}, {0x40, 0xDC, "BlockWrite"},
    {0xC0, 0xEC, "BlockRead"},  {0x40, 0xF6, "I2CConfig"},      {0x40, 0xC6, "I2CWrite"},
    {0xC0, 0xD6, "I2CRead"},    {0x80, 0x06, "GetDescriptor"},
};

const char* NameOf(uint8_t type, uint8_t request) {
    for (const RequestName& r : kRequests)
        if (r.type == type && r.request == request) return r.name;
    return "Unknown";
}

// memcpy that accepts an empty transfer with a null buffer.
void Copy(void* to, const void* from, size_t n) {
    if (n != 0) std::memcpy(to, from, n);
}

void PutU32(std::ostream& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
}

bool GetU32(std::istream& in, uint32_t& v) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
    v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

uint32_t FlashSizeFor(const HubConfig& config) {
    uint32_t size = std::max<uint32_t>(config.flashSize, kFlashBlockMax);
    if (config.image.size() > size) size = CeilDiv(config.image.size(), kSectorSize) * kSectorSize;
    return size;
}

}  // namespace

struct EmulatedHub::Outcome {
    HubResult result = HubResult::Ok;
    uint64_t durationUs = 0;
    uint32_t length = 0;
};

const char* HubResultName(HubResult result) {
    switch (result) {
        case HubResult::Ok: return "Ok";
        case HubResult::Stall: return "Stall";
        case HubResult::Timeout: return "Timeout";
        case HubResult::NoDevice: return "NoDevice";
        case HubResult::Suspended: return "Suspended";
    }
    return "?";
}

EmulatedHub::EmulatedHub(VirtualClock& clock, HubConfig config)
    : m_clock(clock),
      m_config(std::move(config)),
      m_banks{NorFlash(FlashSizeFor(m_config)), NorFlash(FlashSizeFor(m_config))} {
    m_config.flashSize = m_banks[0].Size();
    std::vector<uint8_t> image = m_config.image;
    if (image.empty() && m_config.version != 0) image = MakeFirmwareImage(m_config.version);
    if (!image.empty()) m_banks[0].Load(image);
    m_eeprom.assign(m_config.eepromSize, 0xFF);
    m_powerSaving = m_config.suspendEnabled;
    for (const HubFault& fault : m_config.faults)
        if (FaultApplies(fault)) m_faults.push_back(fault);
    Boot(!m_config.romCode);
    ResetVolatile();
    m_lastActivityUs = m_clock.NowUs();
}

EmulatedHub::~EmulatedHub() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (VirtualClock::EventId id : m_pending) m_clock.Cancel(id);
}

// ---- boot and bus ---------------------------------------------------------------------------

int EmulatedHub::TargetBankIndex() const { return m_config.dualBank ? 1 - m_bootBank : 0; }

bool EmulatedHub::Bootable(const NorFlash& bank) {
    // A whole image: its length field is sane and the bank was programmed since its erase,
    // without a cut, from offset 0 up to at least that length, every cell as the host sent it.
    uint32_t length = 0;
    const std::vector<uint8_t>& cells = bank.Cells();
    if (!ReadImageLength(cells.data(), cells.size(), length)) return false;
    return length >= kImageMinimumSize && length <= bank.Size() && bank.HoldsImage(length);
}

void EmulatedHub::Boot(bool preferFlash) {
    // The boot code starts the flash firmware only from a bank that holds a whole image:
    // first a bank programmed since the last boot, then the bank it ran from, then the other.
    m_rom = true;
    m_runningVersion = 0;
    int fresh = m_freshBank;
    m_freshBank = -1;
    if (!preferFlash) return;
    int banks = m_config.dualBank ? 2 : 1;
    int order[3] = {fresh, m_bootBank, 1 - m_bootBank};
    for (int bank : order) {
        if (bank < 0 || bank >= banks || !Bootable(m_banks[bank])) continue;
        m_bootBank = bank;
        m_rom = false;
        const std::vector<uint8_t>& cells = m_banks[bank].Cells();
        if (!ReadImageVersion(cells.data(), cells.size(), m_config.kernelVersion, m_runningVersion))
            m_runningVersion = 0;
        return;
    }
}

void EmulatedHub::ResetVolatile() {
    m_mode = 0;
    m_regs.assign(kRegSpace, 0);
    m_regs[kRegEraseCtrl] = 0x40;
    m_regs[kRegProtect] = 0x01;
    m_eraseArmedUs = 0;
    m_dlSlaveAddr = 0;
    m_dlMode = 0;
    m_i2cConfigured = false;
    m_blocks.clear();
}

void EmulatedHub::Forget(VirtualClock::EventId id) {
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), id), m_pending.end());
}

void EmulatedHub::ScheduleLeave(uint64_t atUs, bool comeBack, bool preferFlash) {
    m_phase = Phase::Resetting;
    auto id = std::make_shared<VirtualClock::EventId>(0);
    *id = m_clock.ScheduleAtUs(atUs, [this, id, comeBack, preferFlash] {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Forget(*id);
            m_phase = Phase::Away;
            if (comeBack) {
                Boot(preferFlash);
                const HubTiming& t = m_config.timing;
                uint64_t bootMs = (m_rom ? t.bootRomMs : t.bootFlashMs) + t.enumerationMs;
                m_workUs += bootMs * 1000;
                ScheduleArrive(m_clock.NowUs() + bootMs * 1000);
            }
        }
        Notify(BusEvent::Left);
    });
    m_pending.push_back(*id);
}

void EmulatedHub::ScheduleArrive(uint64_t atUs) {
    auto id = std::make_shared<VirtualClock::EventId>(0);
    *id = m_clock.ScheduleAtUs(atUs, [this, id] {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Forget(*id);
            m_phase = Phase::Running;
            ++m_enumerations;
            ResetVolatile();
            m_lastActivityUs = m_clock.NowUs();
        }
        Notify(BusEvent::Arrived);
    });
    m_pending.push_back(*id);
}

void EmulatedHub::Notify(BusEvent event) {
    std::vector<Listener> listeners;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [id, listener] : m_listeners) listeners.push_back(listener);
    }
    for (Listener& listener : listeners) listener(event);
}

int EmulatedHub::AddListener(Listener listener) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void EmulatedHub::RemoveListener(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.erase(id);
}

void EmulatedHub::Unplug() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (VirtualClock::EventId id : m_pending) m_clock.Cancel(id);
        m_pending.clear();
        if (m_phase == Phase::Away) return;
        m_phase = Phase::Away;
    }
    Notify(BusEvent::Left);
}

void EmulatedHub::Plug() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_phase != Phase::Away || !m_pending.empty()) return;
    Boot(true);
    const HubTiming& t = m_config.timing;
    ScheduleArrive(m_clock.NowUs() + ((m_rom ? t.bootRomMs : t.bootFlashMs) + t.enumerationMs) * uint64_t{1000});
}

// ---- state queries --------------------------------------------------------------------------

bool EmulatedHub::OnBus() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_phase != Phase::Away;
}

bool EmulatedHub::InRomCode() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rom;
}

uint16_t EmulatedHub::Vid() { return m_config.vid; }

uint16_t EmulatedHub::ActivePid() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return PidLocked();
}

uint16_t EmulatedHub::PidLocked() const { return m_rom && m_config.romPid != 0 ? m_config.romPid : m_config.pid; }

uint16_t EmulatedHub::Rev() { return m_config.bcdDevice; }

uint16_t EmulatedHub::RunningVersion() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runningVersion;
}

int EmulatedHub::RunningBank() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bootBank;
}

uint32_t EmulatedHub::Enumerations() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enumerations;
}

bool EmulatedHub::IsSuspendedLocked(uint64_t nowUs) const {
    if (m_phase != Phase::Running) return false;
    if (nowUs < m_resumeEndUs) return true;
    return m_powerSaving && nowUs >= m_lastActivityUs + m_config.timing.idleMs * uint64_t{1000};
}

void EmulatedHub::SetPowerSavingEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint64_t now = m_clock.NowUs();
    if (!enabled && m_powerSaving && IsSuspendedLocked(now)) {
        // The host resumes the hub: resume signalling, then recovery time.
        m_resumeEndUs = std::max(m_resumeEndUs, now + m_config.timing.resumeMs * uint64_t{1000});
        m_lastActivityUs = m_resumeEndUs;
    }
    if (enabled && !m_powerSaving) m_lastActivityUs = std::max(now, m_resumeEndUs);
    m_powerSaving = enabled;
}

bool EmulatedHub::PowerSavingEnabled() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_powerSaving;
}

bool EmulatedHub::Suspended() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return IsSuspendedLocked(m_clock.NowUs());
}

bool EmulatedHub::AddFault(const HubFault& fault) {
    if (!FaultApplies(fault)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(fault);
    return true;
}

bool EmulatedHub::FaultFires(const std::string& name, HubFaultKind& kind) {
    uint32_t count = ++m_counts[name];
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->request == name && it->occurrence == count) {
            kind = it->kind;
            m_faults.erase(it);
            return true;
        }
    }
    return false;
}

// ---- inspection -----------------------------------------------------------------------------

std::vector<uint8_t> EmulatedHub::Flash(int bank) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (bank < 0 || bank > 1) bank = TargetBankIndex();
    return m_banks[bank].Cells();
}

std::vector<HubRequestRecord> EmulatedHub::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void EmulatedHub::ClearRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

uint8_t EmulatedHub::Register(uint16_t address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_regs[address];
}

std::vector<uint8_t> EmulatedHub::Eeprom() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eeprom;
}

uint8_t EmulatedHub::DLSlaveAddr() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dlSlaveAddr;
}

uint8_t EmulatedHub::DLMode() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dlMode;
}

uint8_t EmulatedHub::VendorMode() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
}

// ---- control transfers ----------------------------------------------------------------------

uint64_t EmulatedHub::DataStageUs(uint32_t bytes) const {
    if (bytes == 0) return 0;
    uint32_t packets = CeilDiv(bytes, 64);
    return static_cast<uint64_t>(CeilDiv(packets, std::max<uint32_t>(1, m_config.timing.packetsPerMicroframe))) * 125;
}

HubResult EmulatedHub::ControlTransfer(const uint8_t setup[8], uint8_t* data, uint32_t& length, uint32_t timeoutMs) {
    Outcome out = Serve(setup, data, length, timeoutMs);
    // The transfer takes its modelled time; whatever falls due meanwhile (the hub leaving
    // after a reset or a power cut) happens before the host sees the result.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_workUs += out.durationUs;
    }
    m_clock.AdvanceUs(out.durationUs);
    length = out.length;
    return out.result;
}

EmulatedHub::Outcome EmulatedHub::Serve(const uint8_t setup[8], uint8_t* data, uint32_t& length, uint32_t timeoutMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    HubRequestRecord req;
    req.bmRequestType = setup[0];
    req.bRequest = setup[1];
    req.wValue = static_cast<uint16_t>(setup[2] | setup[3] << 8);
    req.wIndex = static_cast<uint16_t>(setup[4] | setup[5] << 8);
    req.wLength = static_cast<uint16_t>(setup[6] | setup[7] << 8);
    req.name = NameOf(req.bmRequestType, req.bRequest);
    uint64_t now = m_clock.NowUs();
    req.atMs = now / 1000;

    Outcome out;
    const uint64_t limitUs = static_cast<uint64_t>(timeoutMs ? timeoutMs : kDefaultTimeoutMs) * 1000;
    if (m_phase != Phase::Running) {
        out.result = HubResult::NoDevice;
    } else if (IsSuspendedLocked(now)) {
        out.result = HubResult::Suspended;
    } else if (req.wLength != 0 && (data == nullptr || length < req.wLength)) {
        out.result = HubResult::Stall;  // the host cannot carry the data stage
    } else {
        m_lastActivityUs = now;
        out.durationUs = uint64_t{2} * m_config.timing.stageUs + DataStageUs(req.wLength);
        HubFaultKind kind{};
        bool faulted = FaultFires(req.name, kind);
        // A short reply: the request is served into a buffer of its own, and at most half the
        // bytes the request asked for (rounded down) reach the host's buffer.
        const bool shortReply = faulted && kind == HubFaultKind::Short && (req.bmRequestType & 0x80) != 0;
        std::vector<uint8_t> reply;
        uint8_t* target = data;
        if (shortReply && req.wLength != 0) {
            reply.assign(data, data + req.wLength);
            target = reply.data();
        }
        if (faulted && kind == HubFaultKind::Stall) {
            out.result = HubResult::Stall;
        } else if (faulted && kind == HubFaultKind::Timeout) {
            out.result = HubResult::Timeout;
            out.durationUs = limitUs;
        } else if (req.name == "GetDescriptor") {
            ServeStandard(req, target, out);
        } else if (req.name == "Unknown") {
            out.result = HubResult::Stall;
        } else {
            ServeVendor(req, target, faulted ? &kind : nullptr, out);
        }
        if (shortReply && out.result == HubResult::Ok) {
            out.length = std::min<uint32_t>(out.length, req.wLength / 2u);
            Copy(data, reply.data(), out.length);
        }
        if (faulted && kind == HubFaultKind::Drop) {
            // Power cut: the hub is gone at once and powers up again; its boot code starts
            // the flash firmware when a bank still holds a whole image, else ROM code.
            out.result = HubResult::NoDevice;
            out.durationUs = uint64_t{2} * m_config.timing.stageUs;
            for (VirtualClock::EventId id : m_pending) m_clock.Cancel(id);
            m_pending.clear();
            ScheduleLeave(now, true, true);
        }
        if (out.result == HubResult::Ok && timeoutMs != 0 && out.durationUs > limitUs) {
            out.result = HubResult::Timeout;  // done inside the hub, too late for the host
            out.durationUs = limitUs;
        }
    }
    if (out.result != HubResult::Ok) out.length = 0;
    req.result = out.result;
    m_requests.push_back(std::move(req));
    return out;
}

void EmulatedHub::BuildStatus(uint8_t status[kStatusSize]) const {
    std::memset(status, 0, kStatusSize);
    uint16_t pid = PidLocked();
    status[0] = static_cast<uint8_t>(m_config.vid);
    status[1] = static_cast<uint8_t>(m_config.vid >> 8);
    status[2] = static_cast<uint8_t>(pid);
    status[3] = static_cast<uint8_t>(pid >> 8);
    status[4] = static_cast<uint8_t>(m_config.bcdDevice);
    status[5] = static_cast<uint8_t>(m_config.bcdDevice >> 8);
    // Bits the host does not read are set too, so that a reader must mask.
    status[7] = static_cast<uint8_t>(0x05 | (m_config.dualBank ? 0x80 : 0));
    status[10] = static_cast<uint8_t>(m_runningVersion >> 8);
    status[11] = static_cast<uint8_t>(m_runningVersion & 0xFF);
    status[13] = static_cast<uint8_t>(0x01 | (m_config.selfCheck ? 0x02 : 0));
    status[15] = static_cast<uint8_t>(0x41 | (m_rom ? 0 : 0x02));
}

void EmulatedHub::ServeReset(bool toFlash, const HubFaultKind* fault, Outcome& out) {
    if (fault && *fault == HubFaultKind::Stay) return;  // accepted, but the hub carries on
    uint64_t leaveAt = m_clock.NowUs() + out.durationUs + m_config.timing.leaveMs * uint64_t{1000};
    m_workUs += m_config.timing.leaveMs * uint64_t{1000};
    bool comeBack = !(fault && *fault == HubFaultKind::Lost);
    ScheduleLeave(leaveAt, comeBack, toFlash);
}

void EmulatedHub::ServeVendor(const HubRequestRecord& req, uint8_t* data, const HubFaultKind* fault, Outcome& out) {
    const HubTiming& t = m_config.timing;
    const std::string& name = req.name;
    const uint32_t n = req.wLength;
    const uint32_t address = static_cast<uint32_t>(req.wIndex) << 16 | req.wValue;
    const bool commandMode = m_mode == 1 || m_mode == 3;
    const bool drop = fault && *fault == HubFaultKind::Drop;
    const uint64_t sectorsUs = static_cast<uint64_t>(CeilDiv(TargetBank().Size(), kSectorSize)) * t.sectorEraseUs;
    auto stall = [&out] { out.result = HubResult::Stall; };

    if (name == "SetVdCmd") {
        if (req.wIndex != m_config.makerVendorId || req.wLength != 0) return stall();
        if (req.wValue != 0 && req.wValue != 1 && req.wValue != 3) return stall();
        m_mode = static_cast<uint8_t>(req.wValue);
        // The flash firmware of a dual-bank hub prepares its spare bank for the download that
        // follows mode 3: it erases that bank (never the one it runs from). ROM code has no
        // such step; there the host erases with the erase sequence.
        if (m_mode == 3 && m_config.dualBank && !m_rom) {
            TargetBank().Erase();
            out.durationUs += sectorsUs;
            if (drop) TargetBank().MarkInterrupted();
        }
    } else if (name == "GetStatus") {
        if (req.wValue != 0 || req.wIndex != 0 || n < kStatusSize) return stall();
        uint8_t status[kStatusSize];
        BuildStatus(status);
        out.length = std::min(n, kStatusSize);
        Copy(data, status, out.length);
    } else if (name == "ReadReg" || name == "WriteReg") {
        if (!commandMode || req.wIndex + n > kRegSpace) return stall();
        if (name == "ReadReg") {
            Copy(data, &m_regs[req.wIndex], n);
        } else {
            Copy(&m_regs[req.wIndex], data, n);
            bool touchesCtrl = req.wIndex <= kRegEraseCtrl && kRegEraseCtrl < req.wIndex + n;
            if (touchesCtrl && (m_regs[kRegEraseCtrl] & 0x01)) m_eraseArmedUs = m_clock.NowUs() + out.durationUs;
        }
        out.length = n;
    } else if (name == "EraseFlash") {
        static const uint8_t kRange[4] = {0x00, 0x01, 0x00, 0x00};
        bool armed = m_regs[kRegEraseMode] == 0x01 && std::memcmp(&m_regs[kRegEraseRange], kRange, 4) == 0 &&
                     m_regs[kRegProtect] == 0x00 && (m_regs[kRegEraseCtrl] & 0x01) != 0 &&
                     m_clock.NowUs() >= m_eraseArmedUs + kEraseSettleUs;
        if (!commandMode || !armed || req.wValue != 0 || req.wIndex != 0 || n != 0) return stall();
        NoteRunningFlashChange();
        TargetBank().Erase();
        m_regs[kRegEraseCtrl] &= static_cast<uint8_t>(~0x01);  // cleared when the erase is done
        out.durationUs += sectorsUs;
        if (drop) TargetBank().MarkInterrupted();
    } else if (name == "WriteFlash" || name == "ReadFlash") {
        NorFlash& bank = TargetBank();
        if (!commandMode || n < 1 || n > kFlashBlockMax || address > bank.Size() || n > bank.Size() - address)
            return stall();
        if (name == "ReadFlash") {
            bank.Read(address, data, n);
            out.length = n;
            return;
        }
        NoteRunningFlashChange();
        bank.Program(address, data, drop ? n / 2 : n);
        m_freshBank = TargetBankIndex();
        out.durationUs += static_cast<uint64_t>(CeilDiv(n, kPageSize)) * t.pageProgramUs;
        out.length = n;
        if (drop) bank.MarkInterrupted();
        if (fault && *fault == HubFaultKind::Flip) bank.FlipBit(address + n / 2, 0);
    } else if (name == "VerifyFlash") {
        if (!m_config.selfCheck || !commandMode || req.wValue != 1 || req.wIndex != 0 || n != 0) return stall();
        NorFlash& bank = TargetBank();
        out.durationUs += static_cast<uint64_t>(std::max<uint32_t>(1, CeilDiv(bank.ProgrammedEnd(), 4096))) * t.verifyUsPer4K;
        if (!bank.HoldsImage()) stall();
    } else if (name == "FWReset") {
        uint16_t option = m_config.oldHub ? 2 : 0;
        if (req.wValue != option || req.wIndex != 0 || n != 0) return stall();
        ServeReset(false, fault, out);
    } else if (name == "Reset2Flash") {
        if (req.wValue != 0x0101 || req.wIndex != 0 || n != 0) return stall();
        ServeReset(true, fault, out);
    } else if (name == "SetDLSlaveAddr") {
        m_dlMode = static_cast<uint8_t>(req.wValue & 0xFF);
        m_dlSlaveAddr = static_cast<uint8_t>(req.wValue >> 8);
    } else if (name == "BlockWrite") {
        if (n < 3 || data[2] != n - 3 || data[2] > kBlockWriteMax) return stall();
        uint32_t word = static_cast<uint32_t>(data[0] | data[1] << 8);
        if (word + data[2] > kRegSpace) return stall();
        std::vector<uint8_t>& space = m_blocks[req.wValue];
        space.resize(kRegSpace, 0);
        Copy(&space[word], data + 3, data[2]);
        out.length = n;
    } else if (name == "BlockRead") {
        if (n > 255 || req.wIndex + n > kRegSpace) return stall();
        auto it = m_blocks.find(req.wValue);
        if (it == m_blocks.end()) {
            if (n != 0) std::memset(data, 0, n);
        } else {
            Copy(data, &it->second[req.wIndex], n);
        }
        out.length = n;
    } else if (name == "I2CConfig") {
        if ((req.wIndex & 0x8080) != 0x8080) return stall();
        m_i2cConfigured = true;
    } else if (name == "I2CWrite" || name == "I2CRead") {
        uint32_t offset = req.wValue;
        bool acked = m_i2cConfigured && (req.wIndex & 0x7F) == m_config.eepromAddress;  // other devices NAK
        if (!acked || n < 1 || offset + n > m_eeprom.size()) return stall();
        out.durationUs += static_cast<uint64_t>(n) * t.i2cByteUs;
        if (name == "I2CRead") {
            Copy(data, &m_eeprom[offset], n);
        } else {
            Copy(&m_eeprom[offset], data, n);
            uint32_t pages = (offset + n - 1) / kEepromPage - offset / kEepromPage + 1;
            out.durationUs += static_cast<uint64_t>(pages) * t.eepromWriteUs;
        }
        out.length = n;
    }
}

void EmulatedHub::ServeStandard(const HubRequestRecord& req, uint8_t* data, Outcome& out) {
    const uint8_t type = static_cast<uint8_t>(req.wValue >> 8);
    const uint8_t index = static_cast<uint8_t>(req.wValue & 0xFF);
    std::vector<uint8_t> desc;
    if (type == 1 && index == 0) {
        uint16_t pid = PidLocked();
        desc = {18,   1,    0x10, 0x02, 0x09, 0x00, m_config.deviceProtocol, 64,
                static_cast<uint8_t>(m_config.vid), static_cast<uint8_t>(m_config.vid >> 8),
                static_cast<uint8_t>(pid), static_cast<uint8_t>(pid >> 8),
                static_cast<uint8_t>(m_config.bcdDevice), static_cast<uint8_t>(m_config.bcdDevice >> 8),
                0,    0,    0,    1};
    } else if (type == 3 && index == 0) {
        desc = {4, 3, 0x09, 0x04};  // one language: English (United States)
    } else if (type == 3 && index == 0x34) {
        desc = {static_cast<uint8_t>(2 + 2 * m_config.productString.size()), 3};
        for (char c : m_config.productString) {
            desc.push_back(static_cast<uint8_t>(c));
            desc.push_back(0);
        }
    } else {
        out.result = HubResult::Stall;
        return;
    }
    out.length = std::min<uint32_t>(req.wLength, static_cast<uint32_t>(desc.size()));
    Copy(data, desc.data(), out.length);
}

// ---- persistence ----------------------------------------------------------------------------

bool EmulatedHub::SaveState(const std::string& path, std::string* reason) {
    std::string why;
    std::string* r = reason ? reason : &why;
    std::ostringstream out(std::ios::binary);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        out.write(kStateMagic, sizeof kStateMagic);
        out.put(static_cast<char>(m_config.dualBank ? 1 : 0));
        out.put(static_cast<char>(m_rom ? 1 : 0));  // kept for readers of the format; a load ignores it
        out.put(static_cast<char>(m_bootBank));
        out.put(static_cast<char>(m_powerSaving ? 1 : 0));
        for (const NorFlash& bank : m_banks) bank.Save(out);
        uint32_t eepromSize = static_cast<uint32_t>(m_eeprom.size());
        PutU32(out, eepromSize);
        out.write(reinterpret_cast<const char*>(m_eeprom.data()), eepromSize);
    }
    return WriteSceneFile(path, out.str(), *r);
}

uint64_t EmulatedHub::StateFileSize() const {
    // Magic, four flag bytes, two banks (size, count, end, cut flag, three arrays), EEPROM.
    return sizeof kStateMagic + 4 + 2 * (13 + uint64_t{3} * m_config.flashSize) + 4 + m_config.eepromSize;
}

bool EmulatedHub::LoadState(const std::string& path, std::string* reason) {
    std::string why;
    std::string* r = reason ? reason : &why;
    std::string bytes;
    if (!ReadSceneFile(path, StateFileSize(), false, bytes, *r)) return false;
    *r = "not a state file of this hub";
    if (bytes.size() != StateFileSize()) return false;
    std::istringstream in(bytes, std::ios::binary);
    char magic[sizeof kStateMagic];
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kStateMagic, sizeof magic) != 0) return false;
    int dual = in.get(), rom = in.get(), bootBank = in.get(), power = in.get();
    if (dual != (m_config.dualBank ? 1 : 0) || (rom != 0 && rom != 1) || (bootBank != 0 && bootBank != 1) ||
        (power != 0 && power != 1))
        return false;
    NorFlash banks[2] = {NorFlash(m_config.flashSize), NorFlash(m_config.flashSize)};
    for (NorFlash& bank : banks)
        if (!bank.Restore(in)) return false;
    uint32_t eepromSize = 0;
    if (!GetU32(in, eepromSize) || eepromSize != m_config.eepromSize) return false;
    std::vector<uint8_t> eeprom(eepromSize);
    if (!in.read(reinterpret_cast<char*>(eeprom.data()), eepromSize)) return false;
    r->clear();

    std::lock_guard<std::mutex> lock(m_mutex);
    for (VirtualClock::EventId id : m_pending) m_clock.Cancel(id);
    m_pending.clear();
    m_banks[0] = std::move(banks[0]);
    m_banks[1] = std::move(banks[1]);
    m_eeprom = std::move(eeprom);
    m_bootBank = bootBank;
    m_powerSaving = power == 1;
    m_freshBank = -1;
    Boot(true);  // a power-up: the saved mode does not survive it
    m_phase = Phase::Running;
    ResetVolatile();
    m_lastActivityUs = m_clock.NowUs();
    return true;
}

void EmulatedHub::NoteRunningFlashChange() {
    // A single-bank hub running its flash firmware changes the flash it was started from:
    // the firmware goes on running from its RAM copy until the next restart, whose boot
    // check then finds no whole image.
    if (m_config.dualBank || m_rom) return;
    ++m_runningFlashChanges;
}

uint32_t EmulatedHub::RunningFlashChanges() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runningFlashChanges;
}

uint32_t EmulatedHub::RequestCount(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counts.find(name);
    return it == m_counts.end() ? 0 : it->second;
}

uint64_t EmulatedHub::ModelledWorkUs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workUs;
}

}  // namespace sim
