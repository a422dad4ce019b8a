#pragma once
// The named-object seam: objects that processes share by name: mutexes, events and the wait
// for a named pipe. Every operation runs on the caller's thread and returns 0 or a system
// error code.
#include <cstdint>
#include <string>

#include "platform/Handle.h"

namespace plat {

class INamedObjects {
public:
    virtual ~INamedObjects() = default;
    // Creates the mutex `name`, or opens it when it exists; not owned by the caller.
    virtual uint32_t CreateNamedMutex(const std::u16string& name, Handle& mutex) = 0;
    // Waits without a time-out until the caller owns the mutex (an abandoned mutex counts as
    // owned). Ownership is per thread and counted.
    virtual uint32_t WaitMutex(Handle mutex) = 0;
    virtual uint32_t ReleaseMutex(Handle mutex) = 0;
    // Opens the existing event `name` with all access, not inheritable.
    virtual uint32_t OpenNamedEvent(const std::u16string& name, Handle& event) = 0;
    // Waits up to `timeoutMs` for the event: 0 when it is signalled, err::kWaitTimeout when the
    // time ran out, another code when the wait failed. The time passes on the clock seam.
    virtual uint32_t WaitEvent(Handle event, uint32_t timeoutMs) = 0;
    // Waits, with the pipe's default time-out, until an instance of the pipe `name`
    // ("\\.\pipe\...") can be connected; err::kFileNotFound when there is no such pipe.
    virtual uint32_t WaitPipe(const std::u16string& name) = 0;
    // Closes a mutex or event handle (0 does nothing).
    virtual void Close(Handle h) = 0;
};

// The seam in use: the installed one, else this platform's real one (on a platform without
// named objects, mutexes are process-local and events and pipes do not exist).
INamedObjects& NamedObjects();
void SetNamedObjects(INamedObjects* objects);
INamedObjects& RealNamedObjects();

}  // namespace plat
