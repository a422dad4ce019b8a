#include "plugin/engine/UniversalFlow.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "plugin/api/IDev.h"
#include "plugin/discovery/IDevFinder.h"
#include "plugin/engine/FwFinder.h"
#include "plugin/engine/RequestCMD.h"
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

bool CUniversalFlow::CheckImage(uint16_t* version) {
    CMsg* msg = CMsg::GetInstance();
    const std::vector<uint8_t>& image = m_pDev->GetFwBuf();
    if (image.empty()) {
        msg->Print(kLevelError, kUpdate, "Fw Bin is empty,nothing sent to dev\n");
        return false;
    }
    if (image.size() > static_cast<uint64_t>(UINT32_MAX - m_pDev->GetFlashBase())) {
        msg->Print(kLevelError, kUpdate, "Fw Size is too large,Size is %llu,nothing sent to dev\n",
                   static_cast<unsigned long long>(image.size()));
        return false;
    }
    if (!m_pDev->GetVersionFromBuf(version, m_bKernelFlag ? 1 : 0)) {
        msg->Print(kLevelError, kUpdate, "Read Bin Version Fail,nothing sent to dev\n");
        return false;
    }
    return true;
}

bool CUniversalFlow::FlashWriteAllowed() {
    // Both signs from one status that was read: a failed read says neither (the device's
    // probes take a failed read for flash firmware).
    HubStatus status;
    return CRequestCMD::GetInstance()->VqHub_GetStatus(&status) == 0 && status.IsDualBank() && status.RunsFlash();
}

bool CUniversalFlow::FindAfresh(const char* place) {
    m_pDevFinder->DummyRemove(m_pDev);
    m_pDev->ResetState();
    if (WaitDevConnect()) return true;
    CMsg::GetInstance()->Print(kLevelError, place, "dev not found after fail\n");
    return false;
}

void CUniversalFlow::SettleAfterFailure(bool returnToFlash) {
    CMsg* msg = CMsg::GetInstance();
    // The hub may have restarted or lost power meanwhile: it should end the operation present
    // (so its power setting can be restored) and running the firmware it can run.
    if (!FindAfresh(kUpdate)) return;
    m_pDev->JudgeCodeMode(m_pDev);
    if (!returnToFlash || !InState(kStateRom)) return;
    // Nothing was erased: the flash still holds the firmware the hub ran before.
    msg->Print(kLevelFlow, kUpdate, "no flash erased,reset to flash\n");
    if (!m_pDev->Reset2Flash()) {
        msg->Print(kLevelError, kUpdate, "fail to reset to flash\n");
        return;
    }
    if (InState(kStateWait) && WaitReEnumeration()) m_pDev->JudgeCodeMode(m_pDev);
}

bool CUniversalFlow::DevUpdate() {
    CMsg* msg = CMsg::GetInstance();
    const uint64_t t0 = plat::Clock().NowMs();
    bool found = false;   // the hub was there at the start
    bool erased = false;  // this update's erase succeeded: the old firmware is gone
    auto fail = [&](const char* line) {
        if (line) msg->Print(kLevelError, kUpdate, "%s", line);
        if (found) SettleAfterFailure(!erased);
        m_pDevFinder->DummyRemove(m_pDev);
        msg->NotifyProgress(0);
        msg->Print(kLevelFlow, kUpdate, "Update Fw Fail\n");
        return false;
    };

    msg->NotifyProgress(0);
    uint16_t imageVersion = 0;
    if (!CheckImage(&imageVersion)) return fail(nullptr);
    if (!WaitDevConnect()) return fail(nullptr);
    found = true;
    m_pDev->JudgeCodeMode(m_pDev);
    msg->NotifyProgress(10);

    if (!m_pDev->Reset2Rom()) return fail("fail to reset to rom\n");
    msg->Print(kLevelDetail, kUpdate, "reset to rom success\n");
    msg->NotifyProgress(20);

    if (InState(kStateWait)) {
        if (!WaitReEnumeration()) return fail(nullptr);
        m_pDev->JudgeCodeMode(m_pDev);
        // A single-bank flash is written only by the ROM code: a hub that kept (or seems to
        // keep) its flash firmware would be writing over the code it runs.
        if (!InState(kStateRom)) return fail("dev is not rom code after reset,flash not written\n");
    }
    if (InState(kStateRom)) {
        if (!m_pDev->DevErase()) return fail("fail to erase flash\n");
        erased = true;
        msg->Print(kLevelDetail, kUpdate, "erase flash success\n");
    } else if (!FlashWriteAllowed()) {
        return fail("flash is not dual bank or dev is rom code,flash not written\n");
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

    // Done only when the hub runs the image it was given.
    m_pDev->JudgeCodeMode(m_pDev);
    uint16_t running = 0;
    if (!m_pDev->DevReadVersion(&running)) return fail("fail to read version after update\n");
    if (running != imageVersion) {
        msg->Print(kLevelError, kUpdate, "dev version is %02x.%02x,fw bin version is %02x.%02x\n", running >> 8,
                   running & 0xFF, imageVersion >> 8, imageVersion & 0xFF);
        return fail(nullptr);
    }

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
        // A hub that lost power or restarted meanwhile ends the operation present.
        FindAfresh(kReadVersion);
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
    // Only the ROM code may erase: a hub still in its flash firmware would erase what it runs.
    if (!InState(kStateRom)) {
        msg->Print(kLevelError, "CUniversalFlow::DevErase", "dev is not rom code after reset,flash not erased\n");
        m_pDevFinder->DummyRemove(m_pDev);
        return fail();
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
    m_pDev->TakeFwBuf(std::move(image));
    return true;
}

bool CUniversalFlow::GetFwBinVersion(uint16_t* version, bool kernelFlag) {
    return m_pDev->GetVersionFromBuf(version, kernelFlag ? 1 : 0);
}
