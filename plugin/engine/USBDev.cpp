#include "plugin/engine/USBDev.h"

#include "common/Msg.h"
#include "platform/Clock.h"
#include "plugin/access/IPropertyEx.h"
#include "plugin/discovery/TopoMatch.h"
#include "plugin/discovery/VidPidMatch.h"
#include "plugin/engine/RequestCMD.h"

using namespace hubproto;

namespace {

CRequestCMD* Cmd() { return CRequestCMD::GetInstance(); }
CMsg* Msg() { return CMsg::GetInstance(); }

// The share (0-99) of an image of `size` bytes that lies before block `i`; 64-bit, so that no
// image size can overflow it.
uint32_t SharePercent(uint32_t i, uint32_t size) {
    return static_cast<uint32_t>(static_cast<uint64_t>(i) * kFlashBlock * 100 / size);
}

}  // namespace

CUSBDev::~CUSBDev() {
    delete m_pVidPidMatch;
    delete m_pTopoMatch;
}

void CUSBDev::NeedVidPidMatch() {
    if (m_pVidPidMatch != nullptr) return;
    m_pVidPidMatch = new CVidPidMatch();
    m_lstMatch.push_back(m_pVidPidMatch);
}

void CUSBDev::NeedTopoMatch() {
    if (m_pTopoMatch != nullptr) return;
    m_pTopoMatch = new CTopoMatch();
    m_lstMatch.push_back(m_pTopoMatch);
}

void CUSBDev::AddVidPid(int pid, int vid) {
    NeedVidPidMatch();
    CVxsHubPDDev::AddVidPid(pid, vid);
}

void CUSBDev::SetVidPid(int vid, int pid) {
    NeedVidPidMatch();
    m_nVid = vid;
    m_nPid = pid;
}

void CUSBDev::SetLocation(const char16_t* location) {
    NeedTopoMatch();
    CVxsHubPDDev::SetLocation(location);
}

void CUSBDev::SetTopo(int level, int port) {
    NeedTopoMatch();
    CVxsHubPDDev::SetTopo(level, port);
}

bool CUSBDev::IsMatch(uint32_t devInst) {
    for (IMatch* match : m_lstMatch)
        if (!match->Match(devInst, this)) return false;
    return true;
}

// ---- Arrival and removal ----------------------------------------------------------------

bool CUSBDev::Arrive(uint32_t devInst, uint32_t oldSSValue) {
    m_DevInst = devInst;
    if (m_dwOldSSValue == 0) m_dwOldSSValue = oldSSValue;
    m_pCurState->OnArrive();
    LogCurrentState("CUSBDev::Arrive");
    return true;
}

bool CUSBDev::Arrive(uint32_t devInst) {
    m_DevInst = devInst;
    m_pCurState->OnArrive();
    LogCurrentState("CUSBDev::Arrive");
    return true;
}

bool CUSBDev::Remove() {
    static const char* const kPlace = "CUSBDev::Remove";
    Msg()->Print(kLevelDetail, kPlace, "Old State is %s\n", m_pCurState->GetName().c_str());
    // A hub in Wait has just been reset and is expected back: leave its setting alone.
    if (m_DevInst != 0 && m_dwOldSSValue != 0 && m_pCurState != FindState(kStateWait)) {
        Msg()->Print(kLevelDetail, kPlace, "dwOldSSValue is %d,Turn On SS\n", static_cast<int>(m_dwOldSSValue));
        if (IPropertyEx* property = Cmd()->GetPropertyEx()) property->Vq_TurnOnSS(m_DevInst);
    } else {
        Msg()->Print(kLevelDetail, kPlace, "m_DevInst is %d,dwOldSSValue is %d,Not Need Set SS\n",
                     static_cast<int>(m_DevInst), static_cast<int>(m_dwOldSSValue));
    }
    m_DevInst = 0;
    m_pCurState->OnRemove();
    LogCurrentState(kPlace);
    return true;
}

bool CUSBDev::IsSameDevInst(uint32_t devInst) { return devInst == m_DevInst; }

// ---- Probes -----------------------------------------------------------------------------

bool CUSBDev::IsDualBank() {
    HubStatus status;
    if (Cmd()->VqHub_GetStatus(&status) != 0) return false;
    if (status.IsDualBank()) {
        Msg()->Print(kLevelDetail, "CUSBDev::IsDualBank", "Flash is dual bank\n");
        return true;
    }
    Msg()->Print(kLevelFlow, "CUSBDev::IsDualBank", "Flash is not dual bank\n");
    return false;
}

bool CUSBDev::IsRomCode() {
    static const char* const kPlace = "CUSBDev::IsRomCode";
    HubStatus status;
    if (Cmd()->VqHub_GetStatus(&status) != 0) {
        Msg()->Print(kLevelFlow, kPlace, "dev is not connect\n");
        return false;
    }
    if (status.RunsFlash()) {
        Msg()->Print(kLevelFlow, kPlace, "dev is not rom code\n");
        return false;
    }
    Msg()->Print(kLevelDetail, kPlace, "dev is rom code\n");
    return true;
}

bool CUSBDev::ReadVersionEx(uint16_t* version) {
    if (version == nullptr) return false;
    if (Cmd()->VqHub_SetVdCmd(kModeCommand) != 0) return false;
    HubStatus status;
    if (Cmd()->VqHub_GetStatus(&status) != 0) return false;
    *version = status.Version();
    return true;
}

bool CUSBDev::SetVdCmd(uint8_t mode) { return Cmd()->VqHub_SetVdCmd(mode) == 0; }

// ---- Resets -----------------------------------------------------------------------------

bool CUSBDev::CanReset2Rom() { return true; }

bool CUSBDev::Reset2RomEx() {
    if (!CanReset2Rom()) return false;
    if (Cmd()->Vq_FWReset(0) != 0) return false;
    m_pCurState->OnReset();
    LogCurrentState("CUSBDev::Reset2RomEx");
    return true;
}

bool CUSBDev::Reset2FlashEx() {
    if (Cmd()->VqHub_Reset2Flash() != 0) return false;
    m_pCurState->OnReset();
    LogCurrentState("CUSBDev::Reset2FlashEx");
    return true;
}

// ---- Flash ------------------------------------------------------------------------------

bool CUSBDev::ImageFits(size_t size, const char* place) const {
    if (size <= static_cast<uint64_t>(UINT32_MAX - m_dwFlashBase)) return true;
    Msg()->Print(kLevelError, place, "Fw Size is too large,Size is %llu\n", static_cast<unsigned long long>(size));
    return false;
}

bool CUSBDev::WriteFlashEx(const std::vector<uint8_t>& image) {
    if (!ImageFits(image.size(), "CUSBDev::WriteFlashEx")) return false;
    const uint32_t size = static_cast<uint32_t>(image.size());
    uint32_t result = Cmd()->VqHub_SetVdCmd(kModeWrite);
    const uint32_t full = size / kFlashBlock;
    for (uint32_t i = 0; i < full; ++i) {
        const uint32_t offset = i * kFlashBlock;
        result = Cmd()->VqHub_WriteFlash(m_dwFlashBase + offset, image.data() + offset, kFlashBlock);
        const uint32_t pct = SharePercent(i, size);
        Msg()->PrintRaw(kTextPlain, "write flash complete %d%%\r", static_cast<int>(pct));
        // The write moves the overall progress from 30 towards 70.
        Msg()->NotifyProgress(static_cast<int>(30 + pct * 4 / 10));
        if (result != 0) return false;
    }
    const uint32_t rest = size % kFlashBlock;
    if (rest != 0) {
        const uint32_t offset = full * kFlashBlock;
        result = Cmd()->Vq_WriteFlash(m_dwFlashBase + offset, image.data() + offset, rest);
    }
    Msg()->PrintRaw(kTextPlain, "write flash complete 100%%\n");
    return result == 0;
}

bool CUSBDev::ReadFlashEx(std::vector<uint8_t>& buffer) {
    static const char* const kPlace = "CUSBDev::ReadFlashEx";
    if (!ImageFits(m_vecFwBuf.size(), kPlace)) return false;
    const uint32_t size = static_cast<uint32_t>(m_vecFwBuf.size());
    if (buffer.size() < size) {
        Msg()->Print(kLevelError, kPlace, "Read Flash Fail,Buffer Size is %u,Need %u\n",
                     static_cast<unsigned>(buffer.size()), static_cast<unsigned>(size));
        return false;
    }
    const uint32_t full = size / kFlashBlock;
    for (uint32_t i = 0; i < full; ++i) {
        const uint32_t offset = i * kFlashBlock;
        uint32_t result = Cmd()->VqHub_ReadFlash(m_dwFlashBase + offset, buffer.data() + offset, kFlashBlock);
        Msg()->PrintRaw(kTextPlain, "read flash complete %d%%\r", static_cast<int>(SharePercent(i, size)));
        if (result != 0) return false;
    }
    const uint32_t offset = full * kFlashBlock;
    uint32_t result = Cmd()->Vq_ReadFlash(m_dwFlashBase + offset, buffer.data() + offset, size - offset);
    Msg()->PrintRaw(kTextPlain, "read flash complete 100%%\n");
    return result == 0;
}

bool CUSBDev::CheckFlashEx() {
    HubStatus status;
    if (Cmd()->VqHub_GetStatus(&status) == 0 && status.CanVerifyFlash()) return Cmd()->VqHub_VerifyFlash() == 0;
    return CheckFlashWithCmp();
}

bool CUSBDev::EraseFlashEx() {
    CRequestCMD* cmd = Cmd();
    if (cmd->VqHub_SetVdCmd(kModeCommand) != 0) return false;
    // The register steps prepare the erase; their results do not decide it.
    const uint8_t enable = 0x01;
    const uint8_t range[4] = {0x00, 0x01, 0x00, 0x00};
    const uint8_t clear = 0x00;
    cmd->VqHub_WriteReg(kRegD820, &enable, 1);
    cmd->VqHub_WriteReg(kRegD825, range, sizeof(range));
    cmd->VqHub_WriteReg(kRegD900, &clear, 1);
    uint8_t ctrl = 0xFF;
    if (cmd->VqHub_ReadReg(kRegEraseCtrl, &ctrl, 1) != 0) ctrl = 0xFF;
    ctrl |= 0x01;
    cmd->VqHub_WriteReg(kRegEraseCtrl, &ctrl, 1);
    plat::Clock().Sleep(20);
    return cmd->VqHub_EraseFlash() == 0;
}

// ---- Raw requests -----------------------------------------------------------------------

bool CUSBDev::SetDLSlaveAddr(uint8_t mode, uint8_t bySlaveAddr) {
    return Cmd()->Vq_SetDLSlaveAddr(mode, bySlaveAddr) != 0;
}

uint32_t CUSBDev::VendorBlockWrite(const uint8_t* first, uint8_t second, uint16_t word, const void* data, uint8_t n,
                                   uint32_t timeout) {
    if (first == nullptr) return kErrInvalidParameter;
    return Cmd()->VqHub_BlockWrite(*first, second, word, data, n, timeout);
}

uint32_t CUSBDev::VendorBlockRead(const uint8_t* first, uint8_t second, uint16_t word, void* data, uint8_t n,
                                  uint32_t timeout) {
    if (first == nullptr) return kErrInvalidParameter;
    return Cmd()->VqHub_BlockRead(*first, second, word, data, n, timeout);
}

uint32_t CUSBDev::I2CConfigImpl(uint8_t p1, uint8_t p2, uint8_t p3) {
    uint8_t s[8];
    uint32_t result = Cmd()->VqHub_I2CConfig(p1, p2, p3, s);
    if (result != 0)
        Msg()->Print(kLevelError, "CUSBDev::I2CConfigImpl",
                     "Config Data Fail,steup pkt:0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x\n", s[0], s[1],
                     s[2], s[3], s[4], s[5], s[6], s[7]);
    return result;
}

uint32_t CUSBDev::I2CWriteImpl(uint32_t address, const void* data, uint16_t n) {
    static const char* const kPlace = "CUSBDev::I2CWriteImpl";
    if (n == 0) {
        Msg()->Print(kLevelError, kPlace, "Write Data Fail,Data Length is < 1,Value:%d\n", n);
        return 0xFFFFFFFF;
    }
    uint8_t s[8];
    uint32_t result = Cmd()->VqHub_I2CWrite(address, data, n, s);
    if (result != 0)
        Msg()->Print(kLevelError, kPlace,
                     "Write Data Fail,ErrorCode:0x%08x,steup pkt:0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x\n",
                     result, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
    return result;
}

uint32_t CUSBDev::I2CReadImpl(uint32_t address, void* data, uint16_t n) {
    static const char* const kPlace = "CUSBDev::I2CReadImpl";
    if (n == 0) {
        Msg()->Print(kLevelError, kPlace, "Read Data Fail,Data Length is < 1,Value:%d\n", n);
        return 0xFFFFFFFF;
    }
    uint8_t s[8];
    uint32_t result = Cmd()->VqHub_I2CRead(address, data, n, s);
    if (result != 0)
        Msg()->Print(kLevelError, kPlace,
                     "Read Data Fail,ErrorCode:0x%08x,steup pkt:0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x,0x%02x\n",
                     result, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
    return result;
}
