#include <windows.h>

#include "platform/DynamicLibrary.h"
#include "platform/Text.h"

namespace plat {
namespace {
thread_local std::string t_lastError;
}

LibraryHandle LoadLibraryFile(const std::string& path, unsigned long* error) {
    std::u16string wide = AnsiToUtf16(path);
    HMODULE lib = LoadLibraryW(reinterpret_cast<const wchar_t*>(wide.c_str()));
    if (!lib) {
        DWORD code = GetLastError();
        if (error) *error = code;
        t_lastError = "LoadLibrary failed, error " + std::to_string(code);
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

}  // namespace plat
