#pragma once
// The simulated machine as one scene: a virtual clock, emulated hubs placed in a simulated
// USB tree, and the Windows facilities around them (device I/O, the proxy driver and its
// service, the registry, named objects, WMI's power settings, the process's elevation, the
// driver's files and the maker's hub service). Install() makes every platform seam of the
// module use the scene; Uninstall() (also by the destructor) restores the real ones. Every
// installed seam passes its calls through a failure point (Faults()).
//
// A scene is built from a small configuration: each hub with its IDs, version, mode, banks,
// self-check, faults and power-saving permission (sim::HubConfig) and its position as the
// chain of ports from a root hub; whether the process is elevated; whether the hub service is
// installed. One thread at a time drives the facilities; the clock may be advanced by it.
#include <cstddef>
#include <memory>
#include <vector>

#include "sim/clock/VirtualClock.h"
#include "sim/hub/EmulatedHub.h"
#include "sim/machine/SimDeviceIo.h"
#include "sim/machine/FaultySeams.h"
#include "sim/machine/SimDriverImage.h"
#include "sim/machine/SimFaults.h"
#include "sim/machine/SimFileSystem.h"
#include "sim/machine/SimHubService.h"
#include "sim/machine/SimNamedObjects.h"
#include "sim/machine/SimProcess.h"
#include "sim/machine/SimProxyDriver.h"
#include "sim/machine/SimRegistry.h"
#include "sim/machine/SimServiceManager.h"
#include "sim/machine/SimWmi.h"
#include "sim/tree/SimDeviceTree.h"
#include "sim/tree/TreeHubLink.h"

namespace sim {

struct SimHubSpec {
    HubConfig config;
    // Ports from the root hub down: {3} is root port 3 (level 1); {3, 2} is port 2 of a plain
    // hub at root port 3 (level 2). Plain hubs along the way are made as needed.
    std::vector<int> ports{1};
    int hostController = 0;
};

struct SimMachineConfig {
    std::vector<SimHubSpec> hubs;
    int hostControllers = 1;
    bool elevated = true;
    bool hubService = true;
};

class SimMachine {
public:
    // A SuperSpeed companion sits at its hub's port + this, on the same parent.
    static constexpr int kCompanionPortOffset = 16;
    // Identity of the plain hubs made along a chain of ports.
    static constexpr uint16_t kPlainHubVid = 0x1D50, kPlainHubPid = 0x0A01;

    explicit SimMachine(const SimMachineConfig& config = {});
    ~SimMachine();
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    void Install();
    void Uninstall();

    // Adds a hub to the scene; returns its index.
    size_t AddHub(const SimHubSpec& spec);
    size_t HubCount() const { return m_links.size(); }
    EmulatedHub& Hub(size_t index) { return *m_hubs.at(index); }
    // The hub's device instance now (0 while it is off the bus), and its companion's.
    plat::DEVINST HubDevInst(size_t index) const { return m_links.at(index)->DevInst(); }
    plat::DEVINST CompanionDevInst(size_t index) const { return m_links.at(index)->CompanionDevInst(); }
    // The emulated hub whose present node is devInst (null when none).
    EmulatedHub* HubAt(plat::DEVINST devInst);
    plat::DEVINST HostController(int index) const { return m_hostControllers.at(static_cast<size_t>(index)); }

    void SetElevated(bool elevated) { m_process.elevated = elevated; }
    void SetHubServicePresent(bool present) { m_hubService.SetPresent(present); }

    // The proxy driver image a simulated plug-in carries (version 2.4.0.0, the real size).
    static std::vector<uint8_t> ProxyDriverImage() { return MakeDriverImage(2, 4, 0, 0); }

    VirtualClock& Clock() { return m_clock; }
    SimDeviceTree& Tree() { return m_tree; }
    SimProcess& Process() { return m_process; }
    SimFileSystem& Files() { return m_files; }
    SimRegistry& Registry() { return m_registry; }
    SimServiceManager& Services() { return m_services; }
    SimProxyDriver& Driver() { return m_driver; }
    SimNamedObjects& Objects() { return m_objects; }
    SimHubService& HubService() { return m_hubService; }
    SimWmi& Wmi() { return m_wmi; }
    SimDeviceIo& DeviceIo() { return m_deviceIo; }
    // The failure points of every installed seam (see SimFaults).
    SimFaults& Faults() { return m_faults; }

private:
    std::vector<SimPowerDevice> PowerDevices();
    bool SwitchByInstanceId(const std::u16string& instanceId, bool enable);

    VirtualClock m_clock;
    SimDeviceTree m_tree;
    std::vector<plat::DEVINST> m_hostControllers;
    std::vector<std::unique_ptr<EmulatedHub>> m_hubs;
    std::vector<std::unique_ptr<TreeHubLink>> m_links;
    SimProcess m_process;
    SimFileSystem m_files;
    SimRegistry m_registry;
    SimServiceManager m_services;
    SimNamedObjects m_objects;
    SimHubService m_hubService;
    SimProxyDriver m_driver;
    SimDeviceIo m_deviceIo;
    SimWmi m_wmi;
    SimFaults m_faults;
    FaultyDeviceTree m_faultyTree{m_tree, m_faults};
    FaultyDeviceIo m_faultyDeviceIo{m_deviceIo, m_faults};
    FaultyServiceManager m_faultyServices{m_services, m_faults};
    FaultyRegistry m_faultyRegistry{m_registry, m_faults};
    FaultyNamedObjects m_faultyObjects{m_objects, m_faults};
    FaultyFileSystem m_faultyFiles{m_files, m_faults};
    FaultyWmi m_faultyWmi{m_wmi, m_faults};
    bool m_installed = false;
};

}  // namespace sim
