#pragma once
// The service-control seam: the service control manager's kernel-driver services. Every
// operation runs on the caller's thread and returns 0 or a system error code.
#include <cstdint>
#include <string>

#include "platform/Handle.h"

namespace plat {

class IServiceManager {
public:
    // Service states as the manager reports them.
    static constexpr uint32_t kStopped = 1;
    static constexpr uint32_t kStartPending = 2;
    static constexpr uint32_t kStopPending = 3;
    static constexpr uint32_t kRunning = 4;

    virtual ~IServiceManager() = default;
    // Opens the local service control manager with all access.
    virtual uint32_t OpenManager(Handle& scm) = 0;
    // Opens the service `name` with all access; err::kServiceDoesNotExist when there is none.
    virtual uint32_t OpenServiceByName(Handle scm, const std::u16string& name, Handle& service) = 0;
    // Creates a demand-start kernel-driver service `name` (also its display name) whose image
    // is the file `imagePath`, errors ignored at boot, opened for delete, stop and start.
    virtual uint32_t CreateKernelService(Handle scm, const std::u16string& name, const std::u16string& imagePath,
                                         Handle& service) = 0;
    // The service's current state (kStopped ... kRunning).
    virtual uint32_t QueryState(Handle service, uint32_t& state) = 0;
    // Starts the service (no arguments). A driver that fails to load fails the start.
    virtual uint32_t Start(Handle service) = 0;
    // Sends the stop control; `state` is the state reported back.
    virtual uint32_t Stop(Handle service, uint32_t& state) = 0;
    // Marks the service for deletion; it goes once its last handle is closed.
    virtual uint32_t Delete(Handle service) = 0;
    // Closes a handle of OpenManager, OpenService or CreateKernelService (0 does nothing).
    virtual void CloseService(Handle h) = 0;
};

// The seam in use: the installed one, else this platform's real one (on a platform without a
// service manager, OpenManager fails with err::kCallNotImplemented).
IServiceManager& ServiceManager();
void SetServiceManager(IServiceManager* manager);
IServiceManager& RealServiceManager();

}  // namespace plat
