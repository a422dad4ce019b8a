#include <windows.h>

#include "platform/DeviceIo.h"
#include "platform/win32/Win32Handles.h"

namespace plat {
namespace {

using win32::FromHandle;
using win32::ToHandle;

class Win32DeviceIo final : public IDeviceIo {
public:
    uint32_t Open(const std::u16string& path, uint32_t flags, Handle& out) override {
        DWORD attributes = FILE_ATTRIBUTE_NORMAL | ((flags & kOpenOverlapped) ? FILE_FLAG_OVERLAPPED : 0);
        HANDLE h = CreateFileW(win32::Wide(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, attributes,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            out = kInvalidHandle;
            return GetLastError();
        }
        out = ToHandle(h);
        return 0;
    }

    // A handle opened for overlapped I/O needs an OVERLAPPED with an event of its own: without
    // one the system signals the file handle itself, which a second request on the same handle
    // (another thread, another proxy handle) may have reset. On a handle opened without the flag
    // the structure is ignored and the call completes before it returns.
    uint32_t Control(Handle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t& returned) override {
        returned = 0;
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (event == nullptr) return GetLastError();
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        DWORD n = 0;
        DWORD error = 0;
        if (!DeviceIoControl(FromHandle<HANDLE>(h), code, const_cast<void*>(in), inSize, out, outSize, &n,
                             &overlapped)) {
            error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                error = GetOverlappedResult(FromHandle<HANDLE>(h), &overlapped, &n, TRUE) ? 0 : GetLastError();
            }
        }
        CloseHandle(event);
        returned = error == 0 ? n : 0;
        return error;
    }

    uint32_t Write(Handle h, const void* data, uint32_t size, uint32_t& written) override {
        DWORD n = 0;
        BOOL ok = ::WriteFile(FromHandle<HANDLE>(h), data, size, &n, nullptr);
        written = n;
        return ok ? 0 : GetLastError();
    }

    void Close(Handle h) override {
        if (h != kNullHandle && h != kInvalidHandle) CloseHandle(FromHandle<HANDLE>(h));
    }
};

}  // namespace

IDeviceIo& RealDeviceIo() {
    static Win32DeviceIo io;
    return io;
}

}  // namespace plat
