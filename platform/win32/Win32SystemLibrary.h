#pragma once
// Functions of a library of the system directory, bound at run time.
//
// A library that the system does not always take from its own directory (one outside its list
// of known libraries, such as version.dll or cfgmgr32.dll) is searched for first in the
// program's folder when a module imports it: a library of that name planted in a package
// folder would run inside the elevated installer. The programs and the plug-in therefore do
// not import such a library; they load it from the system directory alone
// (LOAD_LIBRARY_SEARCH_SYSTEM32) and find its functions by name.
#include <windows.h>

namespace plat::win32 {

// A library of the system directory, loaded once when made and never unloaded (the process
// keeps it; unloading from a module's own unload is not allowed). The thread's last error is
// left as it was when the load succeeds.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* name);
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // The address of the function `name`; nullptr when the library did not load or has no such
    // function, and `error` then holds the system's error code (0 on success).
    FARPROC Find(const char* name, DWORD& error) const;

private:
    HMODULE m_module = nullptr;
    DWORD m_error = 0;
};

// One function of a system library, bound when made. `Fn` is the function's type, taken from
// the system header with decltype (which does not import it).
template <typename Fn>
class SystemFunction {
public:
    SystemFunction(const SystemLibrary& library, const char* name) {
        // Through void(*)(): the conversion between function pointer types the compiler accepts
        // without a warning.
        m_fn = reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(library.Find(name, m_error)));
    }
    SystemFunction(const SystemFunction&) = delete;
    SystemFunction& operator=(const SystemFunction&) = delete;

    // The function, or nullptr when it could not be bound; the thread's last error is then set
    // to error().
    Fn* get() const {
        if (!m_fn) SetLastError(m_error);
        return m_fn;
    }
    // 0 when bound, else the system's error code of the load or of the look-up.
    DWORD error() const { return m_error; }

private:
    Fn* m_fn = nullptr;
    DWORD m_error = 0;
};

}  // namespace plat::win32
