// CMpThread::VerifyAndLoadDll and TakePlugin: choosing, loading, binding and initialising one
// plug-in library.
#include "common/Msg.h"
#include "installer/core/CommonFunc.h"
#include "installer/core/MpThread.h"
#include "platform/Directory.h"

namespace {

constexpr const char* kPlace = "CMpThread::VerifyAndLoadDll";
// TakePlugin logs under the load command's name because it runs as part of it.
constexpr const char* kLoadPlace = "CMpThread::OnLoadDll";

template <typename Fn>
bool Bind(plat::LibraryHandle lib, const char* name, Fn& fn, std::string& missing) {
    // Looks up the named export and casts it to the entry's pointer type.
    fn = reinterpret_cast<Fn>(plat::LibrarySymbol(lib, name));
    // Called in a chain joined by &&, so binding stops at the first missing export, and that name
    // becomes the reason.
    if (!fn && missing.empty()) missing = name;
    return fn != nullptr;
}

// Loads, binds and initialises with the library's folder current; `local` gets the record.
bool LoadAndInitialise(const std::string& path, VqInfo& local, const std::function<std::string(const VqInfo&)>& vet,
                       std::string& reason) {
    CMsg* msg = CMsg::GetInstance();
    if (path.empty()) {
        msg->Print(kLevelError, kPlace, "dllpath length is 0\n");
        reason = "the path is empty";
        return false;
    }
    // The plug-in finds its own files and the libraries it depends on in its folder.
    if (uint32_t error = plat::SetCurrentDir(CCommonFunc::FolderOf(path))) {
        msg->Print(kLevelError, kPlace, "Set Dll Work Path Fail,Error Code is %d\n", static_cast<int>(error));
        reason = "its folder cannot be made current: " + plat::FileErrorText(error);
        return false;
    }
    unsigned long error = 0;
    local.hModule = plat::LoadLibraryFile(path, &error);
    if (!local.hModule) {
        msg->Print(kLevelError, kPlace, "Load Dll Fail,Error Code is %d\n", static_cast<int>(error));
        msg->Print(kLevelError, kPlace, "DllPath is %s\n", path.c_str());
        // Linux has no error code for a failed load, only the dynamic linker's text.
        msg->Print(kLevelError, kPlace, "Load Dll Fail,Reason is %s\n", plat::LibraryError().c_str());
        // The reason carries the loader's text, as that is all Linux gives for a failed load.
        reason = "cannot be loaded: " + plat::LibraryError();
        return false;
    }
    std::string missing;
    // All five entry points must be present; a library missing any of them is unloaded.
    bool bound = Bind(local.hModule, "VQ_Finalize", local.pfnFinalize, missing) &&
                 Bind(local.hModule, "VQ_Initialize", local.pfnInitialize, missing) &&
                 Bind(local.hModule, "VQ_GetVersionFromDevice", local.pfnGetVersionFromDevice, missing) &&
                 Bind(local.hModule, "VQ_GetVersionFromFwBin", local.pfnGetVersionFromFwBin, missing) &&
                 Bind(local.hModule, "VQ_UpdateFW", local.pfnUpdateFW, missing);
    if (!bound) {
        msg->Print(kLevelError, kPlace, "Load Dll API Fail\n");
        reason = "does not export " + missing;
    } else if (std::string refused = vet ? vet(local) : std::string(); !refused.empty()) {
        msg->Print(kLevelError, kPlace, "%s Refused,Reason is %s\n", CCommonFunc::FileNameOf(path).c_str(), refused.c_str());
        reason = refused;
    } else {
        // The size is set before initialisation, so both records carry it into every later plug-in
        // call.
        local.binInfo.cbSize = kVqFwInfoSize;
        local.devInfo.cbSize = kVqFwInfoSize;
        // A non-zero return means initialised; the context it fills is what VQ_Finalize receives
        // later.
        local.bInitialized = local.pfnInitialize(&local.pContext) != 0;
        if (local.bInitialized) return true;
        msg->Print(kLevelError, kPlace, "%s Call VQ_Initialize() Return false\n", CCommonFunc::FileNameOf(path).c_str());
        reason = "VQ_Initialize() returned false";
    }
    // Every failure after a successful load reaches here, so nothing stays loaded and hModule is
    // cleared.
    plat::FreeLibraryHandle(local.hModule);
    local.hModule = nullptr;
    return false;
}

}  // namespace

// No vet and no reason wanted.
bool CMpThread::VerifyAndLoadDll(const std::string& path, VqInfo* info) { return VerifyAndLoadDll(path, info, {}, nullptr); }

bool CMpThread::VerifyAndLoadDll(const std::string& path, VqInfo* info, const std::function<std::string(const VqInfo&)>& vet,
                                 std::string* reason) {
    CMsg* msg = CMsg::GetInstance();
    std::string why;
    std::string previous;
    // The directory is saved first so it can be restored; a failure here returns before anything
    // has changed.
    if (uint32_t error = plat::GetCurrentDir(previous)) {
        msg->Print(kLevelError, kPlace, "Get Work Path Fail,Error Code is %d\n", static_cast<int>(error));
        if (reason) *reason = "the current directory cannot be read: " + plat::FileErrorText(error);
        return false;
    }
    bool loaded = false;
    if (!info) {
        msg->Print(kLevelError, kPlace, "pVqInfo is NULL\n");
        why = "no record";
    } else {
        *info = VqInfo{};
        // Loading into a local copy keeps *info either the empty record or a fully loaded one,
        // never half-filled.
        VqInfo local;
        loaded = LoadAndInitialise(path, local, vet, why);
        if (loaded) {
            // bUsable starts true only on full success; OnReadVersion clears it on a bad version.
            local.bUsable = true;
            *info = local;
        }
    }
    // Restored whether or not the load succeeded.
    if (uint32_t error = plat::SetCurrentDir(previous)) {
        msg->Print(kLevelError, kPlace, "Set Exe Work Path Fail,Error Code is %d\n", static_cast<int>(error));
        if (loaded) {
            // The record will not be used: end the plug-in now rather than leave it running.
            info->pfnFinalize(info->pContext);
            plat::FreeLibraryHandle(info->hModule);
            *info = VqInfo{};
        }
        if (reason) *reason = "the installer's directory cannot be made current again: " + plat::FileErrorText(error);
        return false;
    }
    if (reason) *reason = why;
    return loaded;
}

bool CMpThread::TakePlugin(const std::string& file, const VerifiedPackage* package,
                           std::set<plat::FileIdentity>& loaded, VqInfo& info, std::string& reason) {
    CMsg* msg = CMsg::GetInstance();
    // Held open from the hash to the load: on Windows nobody can change, delete or rename the
    // file meanwhile; everywhere the library loaded must be this very file.
    plat::ReadOnlyFile held;
    // The file stays open through hashing and loading, and its identity is what the vet compares.
    if (uint32_t error = held.Open(file)) {
        reason = "cannot be opened: " + plat::FileErrorText(error);
        msg->Print(kLevelError, kLoadPlace, "%s Skipped,Reason is %s\n", file.c_str(), reason.c_str());
        return false;
    }
    // Identities compare files rather than names, so a second name for a file already loaded is
    // skipped.
    if (loaded.count(held.Identity())) {
        reason = "the same file as a plug-in loaded already";
        msg->Print(kLevelError, kLoadPlace, "%s Skipped,Reason is %s\n", file.c_str(), reason.c_str());
        return false;
    }
    const Sha256Digest* listed = nullptr;
    if (package) {
        // The list is keyed by the path relative to the program folder.
        listed = package->list.Find(CCommonFunc::RelativePath(m_programFolder, file));
        Sha256Digest digest{};
        uint32_t error = 0;
        if (!listed) reason = "not in the package's signed file list";
        else if ((error = package->digest(held, digest)) != 0) reason = "cannot be read: " + plat::FileErrorText(error);
        else if (digest != *listed) reason = "does not match the package's signed file list";
        if (!reason.empty()) {
            msg->Print(kLevelError, kLoadPlace, "%s Skipped,Reason is %s\n", file.c_str(), reason.c_str());
            return false;
        }
    }
    // Runs inside LoadAndInitialise once the exports are bound. It finds the file that holds
    // pfnInitialize and requires it to be the held file. With a list, it rehashes the held file.
    auto vet = [&](const VqInfo& bound) -> std::string {
        plat::FileIdentity identity;
        if (plat::LibraryFileIdentity(bound.hModule, reinterpret_cast<const void*>(bound.pfnInitialize), identity) != 0 ||
            identity != held.Identity())
            return "the library loaded is not the file that was checked";
        if (listed) {
            // A file changed in place between the check and the load (Linux allows it).
            Sha256Digest digest{};
            // Rewind first, because the earlier digest read the file to its end.
            if (held.Rewind() != 0 || package->digest(held, digest) != 0 || digest != *listed)
                return "changed while it was loaded";
        }
        return {};
    };
    if (!VerifyAndLoadDll(file, &info, vet, &reason)) return false;
    // Recorded only after success, so a failed file does not block another name for the same file.
    loaded.insert(held.Identity());
    return true;
}
