// The five hub states. A refusal logs the state's text at level 1 under
// "<class>::<operation>" and returns false.
#include "common/Msg.h"
#include "plugin/engine/State.h"
#include "plugin/engine/VxsHubPDDev.h"

namespace {

bool Refuse(const char* place, const char* text) {
    CMsg::GetInstance()->Print(kLevelFlow, place, "%s", text);
    return false;
}

}  // namespace

bool CState::MoveTo(int key) {
    m_pDev->SetState(m_pDev->FindState(key));
    return true;
}

// ---- Offline ----------------------------------------------------------------------------

COfflineState::COfflineState(CVxsHubPDDev* dev) : CState(dev) { m_strName = "OfflineState"; }

bool COfflineState::Reset2Rom() { return Refuse("COfflineState::Reset2Rom", "offline not support reset2rom\n"); }
bool COfflineState::Reset2Flash() { return Refuse("COfflineState::Reset2Flash", "offline not support reset2flash\n"); }
bool COfflineState::WriteFlash() { return Refuse("COfflineState::WriteFlash", "offline not support write flash\n"); }
bool COfflineState::CheckFlash() { return Refuse("COfflineState::CheckFlash", "offline not support check flash\n"); }
bool COfflineState::DevReadVersion(uint16_t*) {
    return Refuse("COfflineState::DevReadVersion", "offline not support read version\n");
}
bool COfflineState::DevErase() { return Refuse("COfflineState::DevErase", "offline not support erase flash\n"); }
bool COfflineState::OnArrive() { return MoveTo(kStateUnknown); }
bool COfflineState::OnRemove() { return false; }
bool COfflineState::ToRomMode() { return false; }
bool COfflineState::ToFlashMode() { return false; }
bool COfflineState::OnReset() { return false; }
bool COfflineState::IsOnline() { return false; }
bool COfflineState::IsOffline() { return true; }

// ---- Unknown ----------------------------------------------------------------------------

CUnknownState::CUnknownState(CVxsHubPDDev* dev) : CState(dev) { m_strName = "UnknownState"; }

bool CUnknownState::Reset2Rom() { return Refuse("CUnknownState::Reset2Rom", "unknown not support reset2rom\n"); }
bool CUnknownState::Reset2Flash() { return Refuse("CUnknownState::Reset2Flash", "unknown not support reset2flash\n"); }
bool CUnknownState::WriteFlash() { return Refuse("CUnknownState::WriteFlash", "unknown not support write flash\n"); }
bool CUnknownState::CheckFlash() { return Refuse("CUnknownState::CheckFlash", "unknown not support check flash\n"); }
bool CUnknownState::DevReadVersion(uint16_t*) {
    return Refuse("CUnknownState::DevReadVersion", "unknown not support read version\n");
}
bool CUnknownState::DevErase() { return Refuse("CUnknownState::DevErase", "unknown not support erase flash\n"); }
bool CUnknownState::OnArrive() { return false; }
bool CUnknownState::OnRemove() { return false; }
bool CUnknownState::ToRomMode() { return MoveTo(kStateRom); }
bool CUnknownState::ToFlashMode() { return MoveTo(kStateFlash); }
bool CUnknownState::OnReset() { return false; }
bool CUnknownState::IsOnline() { return true; }
bool CUnknownState::IsOffline() { return false; }

// ---- Rom --------------------------------------------------------------------------------

CRomMode::CRomMode(CVxsHubPDDev* dev) : CState(dev) { m_strName = "RomState"; }

bool CRomMode::Reset2Rom() {
    CMsg::GetInstance()->Print(kLevelDetail, "CRomMode::Reset2Rom", "rom code support reset2Rom\n");
    return m_pDev->Reset2RomEx();
}
bool CRomMode::Reset2Flash() { return m_pDev->Reset2FlashEx(); }
bool CRomMode::WriteFlash() { return m_pDev->WriteFlashEx(m_pDev->GetFwBuf()); }
bool CRomMode::CheckFlash() { return m_pDev->CheckFlashWithCmp(); }
bool CRomMode::DevReadVersion(uint16_t*) {
    CMsg::GetInstance()->Print(kLevelDetail, "CRomMode::DevReadVersion", "Current Version is RomCode\n");
    return false;
}
bool CRomMode::DevErase() { return m_pDev->EraseFlashEx(); }
bool CRomMode::OnArrive() { return false; }
bool CRomMode::OnRemove() { return false; }
bool CRomMode::ToRomMode() { return false; }
bool CRomMode::ToFlashMode() { return false; }
bool CRomMode::OnReset() { return MoveTo(kStateWait); }
bool CRomMode::IsOnline() { return true; }
bool CRomMode::IsOffline() { return false; }

// ---- Flash ------------------------------------------------------------------------------

CFlashMode::CFlashMode(CVxsHubPDDev* dev) : CState(dev) { m_strName = "FlashState"; }

// A dual-bank flash can be written while the firmware runs: no reset is needed.
bool CFlashMode::Reset2Rom() { return m_pDev->IsDualBank() || m_pDev->Reset2RomEx(); }
bool CFlashMode::Reset2Flash() { return m_pDev->Reset2FlashEx(); }
bool CFlashMode::WriteFlash() { return m_pDev->WriteFlashEx(m_pDev->GetFwBuf()); }
bool CFlashMode::CheckFlash() { return m_pDev->CheckFlashEx(); }
bool CFlashMode::DevReadVersion(uint16_t* version) { return m_pDev->ReadVersionEx(version); }
bool CFlashMode::DevErase() { return m_pDev->EraseFlashEx(); }
bool CFlashMode::OnArrive() { return false; }
bool CFlashMode::OnRemove() { return false; }
bool CFlashMode::ToRomMode() { return false; }
bool CFlashMode::ToFlashMode() { return false; }
bool CFlashMode::OnReset() { return MoveTo(kStateWait); }
bool CFlashMode::IsOnline() { return true; }
bool CFlashMode::IsOffline() { return false; }

// ---- Wait -------------------------------------------------------------------------------

CWaitState::CWaitState(CVxsHubPDDev* dev) : CState(dev) { m_strName = "WaitState"; }

bool CWaitState::Reset2Rom() { return Refuse("CWaitState::Reset2Rom", "wait mode not support reset2rom\n"); }
bool CWaitState::Reset2Flash() { return Refuse("CWaitState::Reset2Flash", "wait mode not support reset2flash\n"); }
bool CWaitState::WriteFlash() { return Refuse("CWaitState::WriteFlash", "wait mode not support write flash\n"); }
bool CWaitState::CheckFlash() { return Refuse("CWaitState::CheckFlash", "wait mode not support check flash\n"); }
bool CWaitState::DevReadVersion(uint16_t*) {
    return Refuse("CWaitState::DevReadVersion", "wait mode not support read version\n");
}
bool CWaitState::DevErase() { return Refuse("CWaitState::DevErase", "wait mode not support erase flash\n"); }
bool CWaitState::OnArrive() { return false; }
bool CWaitState::OnRemove() { return MoveTo(kStateOffline); }
bool CWaitState::ToRomMode() { return false; }
bool CWaitState::ToFlashMode() { return false; }
bool CWaitState::OnReset() { return false; }
bool CWaitState::IsOnline() { return true; }
bool CWaitState::IsOffline() { return false; }
