#pragma once
// The simulated service control manager: kernel-driver services with their image file and
// registry key ("System\CurrentControlSet\SERVICES\<name>"). Opening the manager with all
// access needs an elevated process. A service whose driver model is attached starts and
// stops that model; a driver that still has open handles stays "stop pending" until the last
// one closes. A service marked for deletion goes when it is stopped and its last handle is
// closed. One thread at a time.
#include <cstdint>
#include <map>
#include <string>

#include "platform/ServiceManager.h"

namespace sim {

class SimProcess;
class SimRegistry;
class SimFileSystem;

class SimServiceManager final : public plat::IServiceManager {
public:
    // What a kernel driver does when its service starts and stops.
    class Driver {
    public:
        virtual ~Driver() = default;
        // Loads the driver from its image file; 0 or the error that fails the start.
        virtual uint32_t Load(const std::u16string& imagePath) = 0;
        // Asks the driver to unload: true when it did, false while handles keep it.
        virtual bool Unload() = 0;
    };

    SimServiceManager(const SimProcess& process, SimRegistry& registry, SimFileSystem& files);

    // The driver model behind service `name` (not owned).
    void AttachDriver(const std::u16string& name, Driver* driver);
    // Called by a driver whose last handle closed while a stop was pending.
    void DriverUnloaded(const std::u16string& name);

    // Scene and inspection.
    void InstallService(const std::u16string& name, const std::u16string& imagePath);
    bool ServiceExists(const std::u16string& name) const;
    // kStopped ... kRunning, 0 when there is no such service.
    uint32_t State(const std::u16string& name) const;
    int Starts(const std::u16string& name) const;
    size_t OpenHandles() const { return m_handles.size(); }

    // plat::IServiceManager
    uint32_t OpenManager(plat::Handle& scm) override;
    uint32_t OpenServiceByName(plat::Handle scm, const std::u16string& name, plat::Handle& service) override;
    uint32_t CreateKernelService(plat::Handle scm, const std::u16string& name, const std::u16string& imagePath,
                                 plat::Handle& service) override;
    uint32_t QueryState(plat::Handle service, uint32_t& state) override;
    uint32_t Start(plat::Handle service) override;
    uint32_t Stop(plat::Handle service, uint32_t& state) override;
    uint32_t Delete(plat::Handle service) override;
    void CloseService(plat::Handle h) override;

    static std::u16string ServiceKey(const std::u16string& name);

private:
    struct Service {
        std::u16string name;
        std::u16string imagePath;
        uint32_t state = kStopped;
        bool markedForDelete = false;
        int handles = 0;
        int starts = 0;
    };
    struct Open {
        bool isManager = false;
        std::u16string service;  // upper-case key
    };
    static std::u16string Key(const std::u16string& name);
    Service* FindService(plat::Handle handle);
    void CollectDeleted(const std::u16string& key);

    const SimProcess& m_process;
    SimRegistry& m_registry;
    SimFileSystem& m_files;
    std::map<std::u16string, Service> m_services;
    std::map<std::u16string, Driver*> m_drivers;
    std::map<plat::Handle, Open> m_handles;
    plat::Handle m_nextHandle = 0x5C000;
};

}  // namespace sim
