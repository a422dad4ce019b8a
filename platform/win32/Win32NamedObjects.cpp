#include <windows.h>

#include "platform/NamedObjects.h"
#include "platform/win32/Win32Handles.h"

namespace plat {
namespace {

using win32::FromHandle;
using win32::ToHandle;

class Win32NamedObjects final : public INamedObjects {
public:
    uint32_t CreateNamedMutex(const std::u16string& name, Handle& mutex) override {
        HANDLE h = CreateMutexW(nullptr, FALSE, win32::Wide(name));
        mutex = ToHandle(h);
        return h ? 0 : GetLastError();
    }

    uint32_t WaitMutex(Handle mutex) override {
        DWORD r = WaitForSingleObject(FromHandle<HANDLE>(mutex), INFINITE);
        return (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ? 0 : GetLastError();
    }

    uint32_t ReleaseMutex(Handle mutex) override {
        return ::ReleaseMutex(FromHandle<HANDLE>(mutex)) ? 0 : GetLastError();
    }

    uint32_t OpenNamedEvent(const std::u16string& name, Handle& event) override {
        HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, win32::Wide(name));
        event = ToHandle(h);
        return h ? 0 : GetLastError();
    }

    uint32_t WaitEvent(Handle event, uint32_t timeoutMs) override {
        DWORD r = WaitForSingleObject(FromHandle<HANDLE>(event), timeoutMs);
        if (r == WAIT_OBJECT_0) return 0;
        if (r == WAIT_TIMEOUT) return WAIT_TIMEOUT;
        DWORD error = GetLastError();
        return error ? error : ERROR_GEN_FAILURE;
    }

    uint32_t WaitPipe(const std::u16string& name) override {
        return WaitNamedPipeW(win32::Wide(name), NMPWAIT_USE_DEFAULT_WAIT) ? 0 : GetLastError();
    }

    void Close(Handle h) override {
        if (h != kNullHandle) CloseHandle(FromHandle<HANDLE>(h));
    }
};

}  // namespace

INamedObjects& RealNamedObjects() {
    static Win32NamedObjects objects;
    return objects;
}

}  // namespace plat
