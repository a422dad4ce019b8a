#include "plugin/engine/UniversalFlow.h"

#include <vector>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "plugin/api/IDev.h"
#include "plugin/discovery/IDevFinder.h"
#include "plugin/engine/FwFinder.h"
#include "plugin/engine/State.h"

namespace {
constexpr const char* kUpdate = "CUniversalFlow::DevUpdate";
constexpr const char* kReadVersion = "CUniversalFlow::DevReadVersion";
constexpr const char* kInitFwFinder = "CUniversalFlow::InitFwFinder";
}  // namespace

bool CUniversalFlow::WaitDevConnect() { return m_pDevFinder->WaitDevConnect(m_pDev, kWaitSeconds); }

bool CUniversalFlow::WaitDevUnconnect() { return m_pDevFinder->WaitDevUnconnect(m_pDev, kWaitSeconds); }

bool CUniversalFlow::InState(int key) {
    CState* state = m_pDev->GetState();
    return state != nullptr && state == m_pDev->FindState(key);
}

bool CUniversalFlow::WaitReEnumeration() {
    if (!WaitDevUnconnect()) m_pDevFinder->DummyRemove(m_pDev);
    return WaitDevConnect();
}

bool CUniversalFlow::DevUpdate() {
    CMsg* msg = CMsg::GetInstance();
    const uint64_t t0 = plat::Clock().NowMs();
    auto fail = [&](const char* line) {
        if (line) msg->Print(kLevelError, kUpdate, "%s", line);
        m_pDevFinder->DummyRemove(m_pDev);
        msg->NotifyProgress(0);
        msg->Print(kLevelFlow, kUpdate, "Update Fw Fail\n");
        return false;
    };

    msg->NotifyProgress(0);
    if (!WaitDevConnect()) return fail(nullptr);
    m_pDev->JudgeCodeMode(m_pDev);
    msg->NotifyProgress(10);

    if (!m_pDev->Reset2Rom()) return fail("fail to reset to rom\n");
    msg->Print(kLevelDetail, kUpdate, "reset to rom success\n");
    msg->NotifyProgress(20);

    if (InState(kStateWait)) {
        if (!WaitReEnumeration()) return fail(nullptr);
        m_pDev->JudgeCodeMode(m_pDev);
    }
    if (InState(kStateRom)) {
        if (!m_pDev->DevErase()) return fail("fail to erase flash\n");
        msg->Print(kLevelDetail, kUpdate, "erase flash success\n");
    }
    msg->NotifyProgress(30);

    // The write reports 30..70 itself; its progress texts end with a carriage return.
    if (!m_pDev->WriteFlash()) return fail("\nfail to write flash\n");
    msg->Print(kLevelDetail, kUpdate, "write flash success\n");
    msg->NotifyProgress(70);

    if (!m_pDev->CheckFlash()) return fail("\nfail to check flash\n");
    msg->Print(kLevelDetail, kUpdate, "check flash success\n");
    msg->NotifyProgress(90);

    if (!m_pDev->Reset2Flash()) return fail("fail to reset to flash\n");
    msg->Print(kLevelDetail, kUpdate, "reset to flash success\n");

    if (InState(kStateWait) && !WaitReEnumeration()) return fail(nullptr);

    if (!m_pDev->UnInitDev(m_pDev->GetSlaveAddr2())) return fail("fail to uninit dev\n");
    msg->Print(kLevelDetail, kUpdate, "uninit dev success\n");
    msg->NotifyProgress(100);

    const uint64_t t1 = plat::Clock().NowMs();
    m_pDevFinder->DummyRemove(m_pDev);
    msg->Print(kLevelFlow, kUpdate, "Update Fw Success!spend time is %d Sec\n", static_cast<int>((t1 - t0) / 1000));
    return true;
}

bool CUniversalFlow::DevReadVersion(uint16_t* version) {
    if (!WaitDevConnect()) return false;
    m_pDev->JudgeCodeMode(m_pDev);
    bool result = false;
    if (!m_pDev->DevReadVersion(version)) {
        CMsg::GetInstance()->Print(kLevelError, kReadVersion, "Read Version is Fail\n");
    } else {
        result = m_pDev->UnInitDev(m_pDev->GetSlaveAddr2());
    }
    m_pDevFinder->DummyRemove(m_pDev);
    return result;
}

bool CUniversalFlow::DevErase() {
    CMsg* msg = CMsg::GetInstance();
    auto fail = [&]() {
        msg->PrintRaw(kTextFailure, "Erase flash fail\n");
        msg->NotifyProgress(0);
        return false;
    };

    msg->NotifyProgress(0);
    if (!WaitDevConnect()) return fail();
    msg->NotifyProgress(30);
    m_pDev->JudgeCodeMode(m_pDev);
    if (!m_pDev->ForceReset2Rom()) {
        msg->Print(kLevelError, "CUniversalFlow::DevErase", "fail to force reset to rom\n");
        return fail();
    }
    msg->Print(kLevelDetail, "CUniversalFlow::DevErase", "force reset to rom success\n");
    if (InState(kStateWait)) {
        if (!WaitDevUnconnect() || !WaitDevConnect()) return fail();
        m_pDev->JudgeCodeMode(m_pDev);
    }
    const bool erased = m_pDev->DevErase();
    msg->NotifyProgress(100);
    m_pDevFinder->DummyRemove(m_pDev);
    if (erased) msg->PrintRaw(kTextSuccess, "Erase flash success\n");
    else msg->PrintRaw(kTextFailure, "Erase flash fail\n");
    msg->NotifyProgress(0);
    return erased;
}

bool CUniversalFlow::InitFwFinder(const std::string& path) {
    m_pDev->CreateFwFinder(path);
    IFwFinder* finder = m_pDev->GetFwFinder();
    std::vector<uint8_t> image;
    if (finder == nullptr || !finder->LoadFwbin2Buf(image)) {
        CMsg::GetInstance()->Print(kLevelFlow, kInitFwFinder, "fail to load fw file to buf.\n");
        return false;
    }
    m_pDev->SetFwBuf(image);
    return true;
}

bool CUniversalFlow::GetFwBinVersion(uint16_t* version, bool kernelFlag) {
    return m_pDev->GetVersionFromBuf(version, kernelFlag ? 1 : 0);
}
