// CMpThread::VerifyAndLoadDll: loading, binding and initialising one plug-in library.
#include "common/Msg.h"
#include "installer/core/CommonFunc.h"
#include "installer/core/MpThread.h"
#include "platform/Directory.h"

namespace {

constexpr const char* kPlace = "CMpThread::VerifyAndLoadDll";

template <typename Fn>
bool Bind(plat::LibraryHandle lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(plat::LibrarySymbol(lib, name));
    return fn != nullptr;
}

// Loads, binds and initialises with the library's folder current; `local` gets the record.
bool LoadAndInitialise(const std::string& path, VqInfo& local) {
    CMsg* msg = CMsg::GetInstance();
    if (path.empty()) {
        msg->Print(kLevelError, kPlace, "dllpath length is 0\n");
        return false;
    }
    // The plug-in finds its own files and the libraries it depends on in its folder.
    if (uint32_t error = plat::SetCurrentDir(CCommonFunc::FolderOf(path))) {
        msg->Print(kLevelError, kPlace, "Set Dll Work Path Fail,Error Code is %d\n", static_cast<int>(error));
        return false;
    }
    unsigned long error = 0;
    local.hModule = plat::LoadLibraryFile(path, &error);
    if (!local.hModule) {
        msg->Print(kLevelError, kPlace, "Load Dll Fail,Error Code is %d\n", static_cast<int>(error));
        msg->Print(kLevelError, kPlace, "DllPath is %s\n", path.c_str());
        return false;
    }
    bool bound = Bind(local.hModule, "VQ_Finalize", local.pfnFinalize) &&
                 Bind(local.hModule, "VQ_Initialize", local.pfnInitialize) &&
                 Bind(local.hModule, "VQ_GetVersionFromDevice", local.pfnGetVersionFromDevice) &&
                 Bind(local.hModule, "VQ_GetVersionFromFwBin", local.pfnGetVersionFromFwBin) &&
                 Bind(local.hModule, "VQ_UpdateFW", local.pfnUpdateFW);
    if (!bound) {
        msg->Print(kLevelError, kPlace, "Load Dll API Fail\n");
    } else {
        local.binInfo.cbSize = kVqFwInfoSize;
        local.devInfo.cbSize = kVqFwInfoSize;
        local.bInitialized = local.pfnInitialize(&local.pContext);
        if (local.bInitialized) return true;
        msg->Print(kLevelError, kPlace, "%s Call VQ_Initialize() Return false\n", CCommonFunc::FileNameOf(path).c_str());
    }
    plat::FreeLibraryHandle(local.hModule);
    local.hModule = nullptr;
    return false;
}

}  // namespace

bool CMpThread::VerifyAndLoadDll(const std::string& path, VqInfo* info) {
    CMsg* msg = CMsg::GetInstance();
    std::string previous;
    if (uint32_t error = plat::GetCurrentDir(previous)) {
        msg->Print(kLevelError, kPlace, "Get Work Path Fail,Error Code is %d\n", static_cast<int>(error));
        return false;
    }
    bool loaded = false;
    if (!info) {
        msg->Print(kLevelError, kPlace, "pVqInfo is NULL\n");
    } else {
        *info = VqInfo{};
        VqInfo local;
        loaded = LoadAndInitialise(path, local);
        if (loaded) {
            local.bUsable = true;
            *info = local;
        }
    }
    if (uint32_t error = plat::SetCurrentDir(previous)) {
        msg->Print(kLevelError, kPlace, "Set Exe Work Path Fail,Error Code is %d\n", static_cast<int>(error));
        if (loaded) {
            // The record will not be used: end the plug-in now rather than leave it running.
            info->pfnFinalize(info->pContext);
            plat::FreeLibraryHandle(info->hModule);
            *info = VqInfo{};
        }
        return false;
    }
    return loaded;
}
