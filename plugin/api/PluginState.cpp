#include "plugin/api/PluginState.h"

#include <cstdio>
#include <cstdlib>

#include "common/Msg.h"
#include "platform/Host.h"
#include "platform/Text.h"

CLogResponder* g_pLogResponder = nullptr;
CDllResponder* g_pDllResponder = nullptr;
PluginSettings g_settings;
std::string g_strFwPath;
std::u16string g_wstrIcName = u"Corvane Hub";

namespace {
const PluginEnvironment* g_pEnvironment = nullptr;
}

void SetPluginEnvironment(const PluginEnvironment* env) { g_pEnvironment = env; }

void StartPluginEnvironment(const std::string& folder) {
    if (g_pEnvironment && g_pEnvironment->start) g_pEnvironment->start(folder);
}

void StopPluginEnvironment() {
    if (g_pEnvironment && g_pEnvironment->stop) g_pEnvironment->stop();
}

bool GetPluginFolder(std::string& folder) {
    // From the wide module name: a folder outside the ANSI code page keeps its name.
    std::string path = plat::Utf16ToUtf8(plat::Host().ModulePathW());
    size_t cut = path.find_last_of(plat::PathSeparator());
    if (cut == std::string::npos) return false;
    folder = path.substr(0, cut + 1);
    return true;
}

bool GetDllInfo() {
    CMsg* msg = CMsg::GetInstance();
    plat::IHost& host = plat::Host();
    const std::u16string path = host.ModulePathW();
    plat::FileTime lastWrite = 0;
    if (uint32_t err = host.FindFileLastWriteW(path, lastWrite)) {
        msg->Print(kLevelError, "GetDllInfo", "INVALID HANDLE VALUE,Last Error Code is 0x%08x\n", err);
        return false;
    }
    plat::DateTime utc;
    if (!plat::FileTimeToDateTime(lastWrite, utc)) {
        msg->Print(kLevelError, "GetDllInfo", "Get System Time Fail,Last Error Code is 0x%08x\n", host.LastError());
        return false;
    }
    plat::FileVersion version;
    if (!host.ReadFileVersionW(path, version)) return false;
    // The build date is shown eight hours ahead of UTC.
    constexpr plat::FileTime kEightHours = 8ull * 3600 * 10000000;
    plat::DateTime shown = utc;
    if (lastWrite + kEightHours >= lastWrite) plat::FileTimeToDateTime(lastWrite + kEightHours, shown);
    msg->Print(kLevelFlow, "GetDllInfo", "Dll Version:%x.%x.%x.%x Build Date:%04d-%02d-%02d,%02d:%02d\n",
               version.dwFileVersionMS >> 16, version.dwFileVersionMS & 0xFFFF, version.dwFileVersionLS >> 16,
               version.dwFileVersionLS & 0xFFFF, shown.year, shown.month, shown.day, shown.hour, shown.minute);
    return true;
}

void SetInfoMessage(VqFwInfo* info, const char16_t* text) {
    size_t i = 0;
    for (; text[i] && i + 1 < std::size(info->szMessage); ++i) info->szMessage[i] = text[i];
    info->szMessage[i] = u'\0';
}

bool CheckInfoSize(VqFwInfo* info) {
    if (info == nullptr) {
        CMsg::GetInstance()->Print(kLevelError, "CheckInfoSize", "VqFwInfo is NULL\n");
        return false;
    }
    if (g_wstrIcName.size() <= 31) {
        for (size_t i = 0; i <= g_wstrIcName.size(); ++i) info->szIcName[i] = g_wstrIcName.c_str()[i];
    }
    if (info->cbSize != kVqFwInfoSize) {
        SetInfoMessage(info, u"The size of the structure is incorrect!");
        return false;
    }
    return true;
}

void FillVersion(VqFwInfo* info, uint16_t version) {
    auto part = [](unsigned byte) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte & 0xFFu);
        return static_cast<int32_t>(std::strtol(hex, nullptr, 10));
    };
    info->nVersion[0] = part(version >> 8);
    info->nVersion[1] = part(version & 0xFF);
    info->nVersion[2] = 0;
    info->nVersion[3] = 0;
}
