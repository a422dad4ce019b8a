#include "plugin/engine/VxsHubPDDev.h"

#include <algorithm>

#include "common/Msg.h"
#include "plugin/engine/FwFinder.h"

CVxsHubPDDev::CVxsHubPDDev() {
    m_mapState[kStateOffline] = new COfflineState(this);
    m_mapState[kStateUnknown] = new CUnknownState(this);
    m_mapState[kStateRom] = new CRomMode(this);
    m_mapState[kStateFlash] = new CFlashMode(this);
    m_mapState[kStateWait] = new CWaitState(this);
    m_pCurState = m_mapState[kStateOffline];
}

CVxsHubPDDev::~CVxsHubPDDev() {
    for (auto& entry : m_mapState) delete entry.second;
    m_mapState.clear();
    m_pCurState = nullptr;
    delete m_pFwFinder;
    m_pFwFinder = nullptr;
}

void CVxsHubPDDev::SetState(CState* state) { m_pCurState = state; }
CState* CVxsHubPDDev::GetState() { return m_pCurState; }

CState* CVxsHubPDDev::FindState(int key) {
    auto it = m_mapState.find(key);
    return it == m_mapState.end() ? nullptr : it->second;
}

void CVxsHubPDDev::AddVidPid(int pid, int vid) { m_vecVidPid.emplace_back(vid, pid); }

void CVxsHubPDDev::RemoveVidPid(int pid, int vid) {
    auto it = std::find(m_vecVidPid.begin(), m_vecVidPid.end(), std::pair<int32_t, int32_t>(vid, pid));
    if (it != m_vecVidPid.end()) m_vecVidPid.erase(it);
}

bool CVxsHubPDDev::GetVidPid(int* pid, int* vid, const uint32_t* index) {
    if (pid == nullptr || vid == nullptr || index == nullptr || *index >= m_vecVidPid.size()) return false;
    *vid = m_vecVidPid[*index].first;
    *pid = m_vecVidPid[*index].second;
    return true;
}

void CVxsHubPDDev::SetLocation(const char16_t* location) { m_wstrLocation = location != nullptr ? location : u""; }

void CVxsHubPDDev::SetTopo(int level, int port) {
    m_nLevel = level;
    m_nPort = port;
}

std::u16string CVxsHubPDDev::GetLocation() { return m_wstrLocation; }
int CVxsHubPDDev::GetLevel() { return m_nLevel; }
int CVxsHubPDDev::GetPort() { return m_nPort; }

bool CVxsHubPDDev::ForceReset2Rom() { return Reset2RomEx(); }
bool CVxsHubPDDev::Reset2Rom() { return m_pCurState->Reset2Rom(); }
bool CVxsHubPDDev::Reset2Flash() { return m_pCurState->Reset2Flash(); }
bool CVxsHubPDDev::WriteFlash() { return m_pCurState->WriteFlash(); }
bool CVxsHubPDDev::CheckFlash() { return m_pCurState->CheckFlash(); }
bool CVxsHubPDDev::DevReadVersion(uint16_t* version) { return m_pCurState->DevReadVersion(version); }
bool CVxsHubPDDev::DevErase() { return m_pCurState->DevErase(); }
bool CVxsHubPDDev::IsOnline() { return m_pCurState->IsOnline(); }
bool CVxsHubPDDev::IsOffline() { return m_pCurState->IsOffline(); }

void CVxsHubPDDev::JudgeCodeMode(IDev* target) {
    bool rom = IsRomCode();
    CState* state = target != nullptr ? target->GetState() : nullptr;
    if (state != nullptr) {
        if (rom)
            state->ToRomMode();
        else
            state->ToFlashMode();
    }
    LogCurrentState("CVxsHubPDDev::JudgeCodeMode");
}

void CVxsHubPDDev::CreateFwFinder(const std::string& path) {
    delete m_pFwFinder;
    // The image is written from the flash base and must end inside the 32-bit address space.
    m_pFwFinder = new CHubFwFinder(path, CHubFwFinder::kMaxImageSize - m_dwFlashBase);
}

void CVxsHubPDDev::ResetState() { m_pCurState = m_mapState[kStateOffline]; }

bool CVxsHubPDDev::CheckFlashWithCmp() {
    static const char* const kPlace = "CVxsHubPDDev::CheckFlashWithCmp";
    CMsg* msg = CMsg::GetInstance();
    std::vector<uint8_t> readBack(m_vecFwBuf.size(), 0);
    if (ReadFlashEx(readBack)) {
        msg->Print(kLevelDetail, kPlace, "Read Flash Success\n");
        if (readBack == m_vecFwBuf) {
            msg->Print(kLevelDetail, kPlace, "check flash with compare return true\n");
            return true;
        }
    }
    msg->Print(kLevelFlow, kPlace, "check flash with compare return false\n");
    return false;
}

void CVxsHubPDDev::LogCurrentState(const char* place) {
    CMsg::GetInstance()->Print(kLevelDetail, place, "current state is %s\n", m_pCurState->GetName().c_str());
}
