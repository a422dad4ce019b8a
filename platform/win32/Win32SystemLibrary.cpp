#include "platform/win32/Win32SystemLibrary.h"

namespace plat::win32 {

SystemLibrary::SystemLibrary(const wchar_t* name) {
    DWORD previous = GetLastError();
    m_module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m_module) {
        m_error = GetLastError();
        if (m_error == 0) m_error = ERROR_MOD_NOT_FOUND;
        return;
    }
    SetLastError(previous);
}

FARPROC SystemLibrary::Find(const char* name, DWORD& error) const {
    if (!m_module) {
        error = m_error;
        return nullptr;
    }
    DWORD previous = GetLastError();
    FARPROC fn = GetProcAddress(m_module, name);
    if (!fn) {
        error = GetLastError();
        if (error == 0) error = ERROR_PROC_NOT_FOUND;
        return nullptr;
    }
    error = 0;
    SetLastError(previous);
    return fn;
}

}  // namespace plat::win32
