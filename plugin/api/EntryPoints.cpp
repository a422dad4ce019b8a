// The plug-in's start and end.
#include "common/Msg.h"
#include "platform/Text.h"
#include "plugin/api/Config_Dll.h"
#include "plugin/api/ExportGuard.h"
#include "plugin/api/Exports.h"
#include "plugin/api/PluginPath.h"
#include "plugin/api/PluginState.h"

namespace {

// Reads the settings in their fixed order; the first missing required key ends the reading.
bool ReadSettings(const CConfig_Dll& config, const std::string& folder) {
    CMsg* msg = CMsg::GetInstance();
    std::string fwName;
    if (!config.GetValueHex("HubPID", g_settings.nHubPID) || !config.GetValueHex("HubVID", g_settings.nHubVID) ||
        !config.GetValue("HubFWName", fwName) || !config.GetValueHex("Port", g_settings.nPort) ||
        !config.GetValueHex("Level", g_settings.nLevel)) {
        msg->Print(kLevelError, "VQ_Initialize", "Load Value Fail\n");
        return false;
    }
    config.GetValueHex("KernelVersion", g_settings.nKernelVersion);
    config.GetValueHex("OldHubDev", g_settings.nOldHubDev);
    config.GetValueHex("HubPID2", g_settings.nHubPID2);
    config.GetValueHex("HubVID2", g_settings.nHubVID2);
    std::string firmwareName;
    config.GetValue("FirmwareName", firmwareName);

    // The name is text of the ANSI code page; the plug-in's paths are UTF-8.
    const std::string name = plat::Utf16ToUtf8(plat::AnsiToUtf16(fwName));
    if (!pluginpath::IsInsideFolder(folder, name)) {
        // Only a file of the package may be written to the hub.
        g_strFwPath.clear();
        msg->Print(kLevelError, "VQ_Initialize", "HubFWName is not a file in the plug-in folder,HubFWName is %s\n",
                   name.c_str());
        return false;
    }
    g_strFwPath = folder + name;
    if (!pluginpath::IsRegularFile(g_strFwPath)) {
        msg->Print(kLevelError, "VQ_Initialize", "FW File is Not Exist,FwPath is %s\n", g_strFwPath.c_str());
        return false;
    }
    msg->Print(kLevelFlow, "VQ_Initialize", "HubFWName is %s\n", g_strFwPath.c_str());
    if (!firmwareName.empty()) {
        msg->Print(kLevelFlow, "VQ_Initialize", "New FirmwareName is %s\n", firmwareName.c_str());
        g_wstrIcName = plat::AnsiToUtf16(firmwareName);
    }
    return true;
}

bool Initialize() {
    std::string folder;
    if (!GetPluginFolder(folder)) return false;

    CMsg* msg = CMsg::GetInstance();
    static CLogResponder s_logResponder;  // once per process; the file closes at unload
    g_pLogResponder = &s_logResponder;
    g_pLogResponder->SetLevel(kLevelDetail);
    msg->AddResponder(g_pLogResponder);
    msg->Print(kLevelFlow, "VQ_Initialize", "---> Enter\n");
    StartPluginEnvironment(folder);

    bool ok = true;
    CConfig_Dll config;
    if (!GetDllInfo()) {
        msg->Print(kLevelError, "VQ_Initialize", "Get Dll Version Fail\n");
        ok = false;
    } else if (!config.LoadUserSetting(folder + "config.ini")) {
        msg->Print(kLevelError, "VQ_Initialize", "Load Config.ini Fail\n");
        ok = false;
    } else {
        ok = ReadSettings(config, folder);
    }
    msg->Print(kLevelFlow, "VQ_Initialize", ok ? "<--- Exit,Success\n" : "<--- Exit,Fail\n");
    return ok;
}

bool Finalize() {
    EndWorkingObjects();
    StopPluginEnvironment();
    delete g_pDllResponder;
    g_pDllResponder = nullptr;
    CMsg::GetInstance()->RemoveAllResponders();
    return true;
}

}  // namespace

extern "C" bool VQ_Initialize(void* /*slot*/) {
    return GuardExport("VQ_Initialize", false, [] { return Initialize(); });
}

extern "C" void VQ_Finalize(void* /*value*/) {
    GuardExport("VQ_Finalize", false, [] { return Finalize(); });
}
