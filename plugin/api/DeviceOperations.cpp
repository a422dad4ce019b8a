// The three device entry points. Each device operation builds its working objects (device,
// finder, access object with the proxy driver, flow), runs one sequence of the flow and
// destroys them again, so nothing but the settings, the log and the progress responder
// survives between calls.
#include "plugin/api/DeviceOperations.h"

#include <string>

#include "common/Msg.h"
#include "plugin/access/IPropertyEx.h"
#include "plugin/access/PropertyEx.h"
#include "plugin/api/ExportGuard.h"
#include "plugin/api/Exports.h"
#include "plugin/api/IDev.h"
#include "plugin/api/PluginState.h"
#include "plugin/discovery/HubFind.h"
#include "plugin/engine/HubDev.h"
#include "plugin/engine/RequestCMD.h"
#include "plugin/engine/UniversalFlow.h"

IDev* g_pDev = nullptr;
IDevFinder* g_pDevFinder = nullptr;
IPropertyEx* g_pproperty = nullptr;
IMpFlow* g_pFlow = nullptr;

namespace {

CMsg* Msg() { return CMsg::GetInstance(); }

// Destroys the working objects in their order; the access object unloads the proxy driver
// first. Absent objects are skipped.
void DestroyWorkingObjects() {
    delete g_pDev;
    g_pDev = nullptr;
    delete g_pDevFinder;
    g_pDevFinder = nullptr;
    if (g_pproperty) {
        CRequestCMD* cmd = CRequestCMD::GetInstance();
        if (IPropertyEx* access = cmd->GetPropertyEx()) access->VH_UnInitProxyDriver();
        cmd->SetPropertyEx(nullptr);
        Msg()->Print(kLevelDetail, "CRequestCMD::VH_UnInitProxyDriver", "Unload Proxy Driver\n");
        delete g_pproperty;
        g_pproperty = nullptr;
    }
    delete g_pFlow;
    g_pFlow = nullptr;
}

// The signed reading of a setting.
int Signed(uint32_t value) { return static_cast<int>(value); }

// Ends a failed device operation: its error line, the text for the host (when given), the
// working objects and the exit line.
bool Fail(const char* place, VqFwInfo* info, const char* line, const char16_t* message = nullptr) {
    Msg()->Print(kLevelError, place, "%s", line);
    if (message) SetInfoMessage(info, message);
    UnInitClearUp();
    Msg()->Print(kLevelFlow, place, "<--- Exit,Fail\n");
    return false;
}

// Ends a device operation that read a version: its line ("<what> is xx.yy"), nVersion, the
// exit line and the working objects.
bool SucceedWithVersion(const char* place, VqFwInfo* info, const char* what, uint16_t version) {
    Msg()->Print(kLevelFlow, place, "%s is %02x.%02x\n", what, version >> 8, version & 0xFF);
    FillVersion(info, version);
    Msg()->Print(kLevelFlow, place, "<--- Exit,Success\n");
    UnInitClearUp();
    return true;
}

}  // namespace

bool InitDevFlow() {
    const char* place = "InitDevFlow";
    Msg()->Print(kLevelFlow, place, "---> Enter\n");
    if (g_settings.nOldHubDev == 1) g_pDev = new CHubDev2();
    else g_pDev = new CHubDev();
    g_pDevFinder = new CHubFind();
    g_pDevFinder->AddDev(g_pDev);
    g_pproperty = new CPropertyEx();
    auto* flow = new CUniversalFlow(g_pDevFinder, g_pDev);
    flow->SetKernelFlag(g_settings.nKernelVersion != 0);
    g_pFlow = flow;

    CRequestCMD::GetInstance()->SetPropertyEx(g_pproperty);
    Msg()->Print(kLevelDetail, "CRequestCMD::VH_InitProxyDriver", "VqProxy lib built on %s at %s\n", __DATE__,
                 __TIME__);
    g_pproperty->InitProxyDriver();  // a missing driver makes the later device access fail

    const PluginSettings& s = g_settings;
    Msg()->Print(kLevelFlow, place, "HubVID is 0x%04x,HubPID is 0x%04x\n", s.nHubVID, s.nHubPID);
    Msg()->Print(kLevelFlow, place, "HubVID2 is 0x%04x,HubPID2 is 0x%04x\n", s.nHubVID2, s.nHubPID2);
    Msg()->Print(kLevelFlow, place, "Level is %d,Port is %d\n", Signed(s.nLevel), Signed(s.nPort));
    auto refuse = [place](const std::string& line) {
        Msg()->Print(kLevelError, place, "%s", line.c_str());
        Msg()->Print(kLevelFlow, place, "<--- Exit\n");
        return false;
    };
    if (s.nHubPID == 0 || s.nHubVID == 0) return refuse("HubVID & HubPID is Incorrect\n");
    g_pDev->AddVidPid(Signed(s.nHubPID), Signed(s.nHubVID));
    if (s.nHubPID2 != 0 && s.nHubVID2 != 0) g_pDev->AddVidPid(Signed(s.nHubPID2), Signed(s.nHubVID2));
    if (Signed(s.nLevel) >= 1) {
        if (Signed(s.nPort) <= 0) return refuse("Port Para invalidate \n");
        g_pDev->SetTopo(Signed(s.nLevel), Signed(s.nPort));
    }
    if (!g_pFlow->InitFwFinder(g_strFwPath)) return refuse("InitFwFinder Fail,FwPath is " + g_strFwPath + "\n");
    Msg()->Print(kLevelFlow, place, "<--- Exit\n");
    return true;
}

void UnInitClearUp() {
    Msg()->Print(kLevelFlow, "UnInitClearUp", "---> Enter\n");
    DestroyWorkingObjects();
    Msg()->Print(kLevelFlow, "UnInitClearUp", "<--- Exit\n");
}

void EndWorkingObjects() { DestroyWorkingObjects(); }

void ReportEscapedException(const char* place, const char* what) noexcept {
    try {
        Msg()->Print(kLevelError, place, "Unexpected exception,%s\n", what ? what : "");
    } catch (...) {
    }
    try {
        DestroyWorkingObjects();
    } catch (...) {
    }
}

namespace {

bool GetVersionFromFwBin(VqFwInfo* info) {
    const char* place = "VQ_GetVersionFromFwBin";
    Msg()->Print(kLevelFlow, place, "---> Enter\n");
    if (!CheckInfoSize(info)) return false;
    if (!InitDevFlow()) return Fail(place, info, "InitDevFlow return Fail\n");
    uint16_t version = 0;
    if (!g_pFlow->GetFwBinVersion(&version, g_settings.nKernelVersion != 0))
        return Fail(place, info, "Read Bin Version Fail\n", u"Read Bin Version Fail");
    return SucceedWithVersion(place, info, "Bin Version", version);
}

// True when the hub answers its status request with the ROM-code sign (byte 15, bit 1
// clear). Every failure of the probe counts as "not ROM code": the version read follows.
bool CheckIsRomCode() {
    const char* place = "CheckIsRomCode";
    auto notRomCode = [place](int level, const char* line) {
        Msg()->Print(level, place, "%s", line);
        UnInitClearUp();
        return false;
    };
    if (!InitDevFlow()) return notRomCode(kLevelError, "Init Dev Flow Fail\n");
    if (!g_pDevFinder->WaitDevConnect(g_pDev, 10)) return notRomCode(kLevelError, "WaitDevConnect Fail\n");
    HubStatus status{};
    const uint32_t error = CRequestCMD::GetInstance()->VqHub_GetStatus(&status);
    // The probe ends like every flow sequence: the hub is closed again and its selective
    // suspend switched back on, so no handle of it outlives the working objects.
    g_pDevFinder->DummyRemove(g_pDev);
    if (error != 0) return notRomCode(kLevelError, "Get Hub Status Fail\n");
    if (status.RunsFlash()) return notRomCode(kLevelFlow, "dev is not rom code\n");
    Msg()->Print(kLevelFlow, place, "dev is rom code\n");
    return true;  // the caller ends the working objects
}

bool GetVersionFromDevice(VqFwInfo* info) {
    const char* place = "VQ_GetVersionFromDevice";
    Msg()->Print(kLevelFlow, place, "---> Enter\n");
    if (!CheckInfoSize(info)) return false;
    if (CheckIsRomCode()) return Fail(place, info, "Current Dev is Rom Code,Return fail\n", u"Rom Code");
    if (!InitDevFlow()) return Fail(place, info, "InitDevFlow return Fail\n");
    uint16_t version = 0;
    if (!g_pFlow->DevReadVersion(&version))
        return Fail(place, info, "Read Flash Version Fail\n", u"Read Flash Version Fail");
    return SucceedWithVersion(place, info, "Install Version", version);
}

bool UpdateFW(VqFwInfo* info, pfnUpdateProgress progress) {
    const char* place = "VQ_UpdateFW";
    Msg()->Print(kLevelFlow, place, "---> Enter\n");
    if (!CheckInfoSize(info)) return false;
    if (progress == nullptr) {
        SetInfoMessage(info, u"The pfnUpdateProgress is NULL!");
        return false;
    }
    if (g_pDllResponder) {
        g_pDllResponder->SetProgressFunction(progress);
    } else {
        g_pDllResponder = new CDllResponder(progress);
        Msg()->AddResponder(g_pDllResponder);
    }

    uint16_t imageVersion = 0;
    if (!InitDevFlow()) {
        Msg()->Print(kLevelError, place, "InitDevFlow return Fail\n");
    } else if (!g_pFlow->GetFwBinVersion(&imageVersion, g_settings.nKernelVersion != 0)) {
        // An image without a version is never written: the hub is not touched.
        Msg()->Print(kLevelError, place, "Read Bin Version Fail\n");
        SetInfoMessage(info, u"Read Bin Version Fail");
    } else if (!g_pFlow->DevUpdate()) {
        Msg()->Print(kLevelError, place, "Update Dev Fail\n");
        SetInfoMessage(info, u"Update Dev Fail");
    } else {
        Msg()->Print(kLevelFlow, place, "Update Success\n");
        uint16_t version = 0;
        if (!g_pFlow->DevReadVersion(&version)) {
            Msg()->Print(kLevelError, place, "Read Version Fail\n");
            SetInfoMessage(info, u"Read Dev Version Fail");
        } else if (version != imageVersion) {
            Msg()->Print(kLevelError, place, "Dev Version is %02x.%02x,Bin Version is %02x.%02x\n", version >> 8,
                         version & 0xFF, imageVersion >> 8, imageVersion & 0xFF);
            SetInfoMessage(info, u"Update Dev Fail");
        } else {
            FillVersion(info, version);
            Msg()->Print(kLevelFlow, place, "<--- Exit,Success\n");
            UnInitClearUp();
            return true;
        }
    }
    UnInitClearUp();
    Msg()->Print(kLevelFlow, place, "<---  Exit,Fail\n");
    return false;
}

}  // namespace

extern "C" bool VQ_GetVersionFromFwBin(VqFwInfo* info) {
    return GuardExport("VQ_GetVersionFromFwBin", false, [&] { return GetVersionFromFwBin(info); });
}

extern "C" bool VQ_GetVersionFromDevice(VqFwInfo* info) {
    return GuardExport("VQ_GetVersionFromDevice", false, [&] { return GetVersionFromDevice(info); });
}

extern "C" bool VQ_UpdateFW(VqFwInfo* info, pfnUpdateProgress progress) {
    return GuardExport("VQ_UpdateFW", false, [&] { return UpdateFW(info, progress); });
}
