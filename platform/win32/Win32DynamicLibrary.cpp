#include <windows.h>

#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/win32/Win32Path.h"

namespace plat {
namespace {
thread_local std::string t_lastError;
}

LibraryHandle LoadLibraryFile(const std::string& path, unsigned long* error) {
    HMODULE lib = LoadLibraryW(win32::WidePath(path).c_str());
    if (!lib) {
        DWORD code = GetLastError();
        if (error) *error = code;
        t_lastError = FileErrorText(code);
    }
    return reinterpret_cast<LibraryHandle>(lib);
}

void* LibrarySymbol(LibraryHandle lib, const char* name) {
    return lib ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name)) : nullptr;
}

void FreeLibraryHandle(LibraryHandle lib) {
    if (lib) FreeLibrary(static_cast<HMODULE>(lib));
}

std::string LibraryError() { return t_lastError; }

uint32_t LibraryFileIdentity(LibraryHandle lib, const void* code, FileIdentity& identity) {
    HMODULE owner = nullptr;
    if (!lib || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    static_cast<LPCWSTR>(code), &owner))
        return lib ? GetLastError() : ERROR_INVALID_HANDLE;
    if (owner != static_cast<HMODULE>(lib)) return ERROR_INVALID_ADDRESS;  // the function lies in another module
    std::vector<wchar_t> name(MAX_PATH);
    DWORD n = 0;
    for (;;) {
        n = GetModuleFileNameW(owner, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return GetLastError();
        if (n < name.size()) break;
        name.resize(name.size() * 2);
    }
    // No access asked: only the file's identity is read, and nobody is kept from the file.
    HANDLE file = CreateFileW(std::wstring(name.data(), n).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    uint32_t result = GetFileInformationByHandle(file, &info) ? 0 : GetLastError();
    CloseHandle(file);
    if (result == 0)
        identity = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return result;
}

}  // namespace plat
