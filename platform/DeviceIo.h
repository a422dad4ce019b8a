#pragma once
// The device I/O seam: files opened by name on devices (a device interface path, a driver's
// control device "\\.\name", a named pipe "\\.\pipe\name"), their I/O control requests and
// writes. Every operation runs on the caller's thread and returns 0 or a system error code.
#include <cstdint>
#include <string>

#include "platform/Handle.h"

namespace plat {

class IDeviceIo {
public:
    enum OpenFlags : uint32_t {
        kOpenNormal = 0,
        kOpenOverlapped = 1,  // the handle is opened for overlapped I/O
    };

    virtual ~IDeviceIo() = default;
    // Opens an existing device, file or pipe for reading and writing, without sharing. On
    // success `out` is the new handle; on failure it is kInvalidHandle.
    virtual uint32_t Open(const std::u16string& path, uint32_t flags, Handle& out) = 0;
    // An I/O control request. It returns when the request has completed, also on a handle
    // opened for overlapped I/O (the request then waits on an event of its own). `returned` is
    // the count of bytes written to `out` (0 on failure).
    virtual uint32_t Control(Handle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                             uint32_t& returned) = 0;
    // One write of `size` bytes; `written` is the count the system took.
    virtual uint32_t Write(Handle h, const void* data, uint32_t size, uint32_t& written) = 0;
    // Closes a handle of Open. Closing kNullHandle or kInvalidHandle does nothing.
    virtual void Close(Handle h) = 0;
};

// The seam in use: the one installed with SetDeviceIo, else this platform's real one (on a
// platform without one, every open fails with err::kFileNotFound).
IDeviceIo& DeviceIo();
// Installs `io` for the whole module (nullptr restores the real one). The caller keeps
// ownership. Not synchronised: install before use.
void SetDeviceIo(IDeviceIo* io);
IDeviceIo& RealDeviceIo();

}  // namespace plat
