#include <windows.h>

#include "platform/ProcessInfo.h"

namespace plat {
namespace {

using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID);

template <typename Fn>
Fn Kernel32Function(const char* name) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32");
    if (!kernel32) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

class Win32ProcessInfo final : public IProcessInfo {
public:
    ArchitectureInfo QueryArchitecture() override {
        ArchitectureInfo info;
        if (auto isWow64Process2 = Kernel32Function<IsWow64Process2Fn>("IsWow64Process2")) {
            info.hasWow64Process2 = true;
            USHORT process = 0, native = 0;
            if (isWow64Process2(GetCurrentProcess(), &process, &native)) {
                info.wow64Process2Ok = true;
                info.processMachine = process;
                info.nativeMachine = native;
            }
        }
        if (auto isWow64Process = Kernel32Function<IsWow64ProcessFn>("IsWow64Process")) {
            info.hasWow64Process = true;
            SYSTEM_INFO si{};
            GetNativeSystemInfo(&si);
            info.processorArchitecture = si.wProcessorArchitecture;
            BOOL wow64 = FALSE;
            if (isWow64Process(GetCurrentProcess(), &wow64)) {
                info.wow64ProcessOk = true;
                info.wow64 = wow64 != FALSE;
            }
        }
        return info;
    }

    bool DisableFsRedirection(uint64_t& cookie) override {
        cookie = 0;
        HMODULE kernel32 = LoadLibraryW(L"kernel32.dll");
        if (!kernel32) return false;
        auto disable = reinterpret_cast<Wow64DisableFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel32, "Wow64DisableWow64FsRedirection")));
        auto revert = reinterpret_cast<Wow64RevertFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel32, "Wow64RevertWow64FsRedirection")));
        PVOID old = nullptr;
        bool ok = disable && revert && disable(&old);
        FreeLibrary(kernel32);
        cookie = reinterpret_cast<uintptr_t>(old);
        return ok;
    }

    void RevertFsRedirection(uint64_t cookie) override {
        if (auto revert = Kernel32Function<Wow64RevertFn>("Wow64RevertWow64FsRedirection"))
            revert(reinterpret_cast<PVOID>(static_cast<uintptr_t>(cookie)));
    }

    bool OsMajorVersion(uint32_t& major) override {
        OSVERSIONINFOW version{};
        version.dwOSVersionInfoSize = sizeof version;
        if (!GetVersionExW(&version)) return false;
        major = version.dwMajorVersion;
        return true;
    }

    TokenElevation QueryElevation() override {
        TokenElevation result;
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return result;
        result.tokenOpened = true;
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        if (GetTokenInformation(token, ::TokenElevation, &elevation, sizeof elevation, &size)) {
            result.queried = true;
            result.returnedSize = size;
            result.isElevated = elevation.TokenIsElevated;
        }
        CloseHandle(token);
        return result;
    }
};

}  // namespace

IProcessInfo& RealProcessInfo() {
    static Win32ProcessInfo info;
    return info;
}

}  // namespace plat
