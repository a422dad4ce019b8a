#include "sim/machine/SimMachine.h"

#include <algorithm>

#include "platform/Clock.h"

namespace sim {
namespace {

std::u16string Upper(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return text;
}

}  // namespace

SimMachine::SimMachine(const SimMachineConfig& config)
    : m_registry(m_process),
      m_services(m_process, m_registry, m_files),
      m_objects(m_clock),
      m_hubService(m_clock, m_objects,
                   [this](const std::u16string& id, bool enable) { return SwitchByInstanceId(id, enable); }),
      m_driver(
          m_process, m_registry, m_services,
          [this](plat::Handle file, plat::DEVINST& devInst) { return m_deviceIo.FileDevice(file, devInst); },
          [this](plat::DEVINST devInst) { return HubAt(devInst); }),
      m_deviceIo(m_tree, m_driver, m_hubService),
      m_wmi(m_process, [this] { return PowerDevices(); }) {
    m_process.elevated = config.elevated;
    m_services.AttachDriver(SimProxyDriver::kName, &m_driver);
    m_files.PutDirectory(std::u16string(SimFileSystem::kSystemDirectory) + u"\\drivers");
    m_hubService.SetPresent(config.hubService);
    for (int i = 0; i < std::max(1, config.hostControllers); ++i) {
        const std::string pci = "PCIROOT(0)#PCI(" + std::to_string(1400 + 100 * i) + ")";
        m_hostControllers.push_back(m_tree.AddHostController(pci));
    }
    for (const SimHubSpec& spec : config.hubs) AddHub(spec);
}

SimMachine::~SimMachine() {
    Uninstall();
    m_links.clear();  // before the hubs and the tree they follow
    m_hubs.clear();
}

void SimMachine::Install() {
    plat::SetClock(&m_clock);
    plat::SetDeviceTree(&m_faultyTree);
    plat::SetDeviceIo(&m_faultyDeviceIo);
    plat::SetServiceManager(&m_faultyServices);
    plat::SetRegistry(&m_faultyRegistry);
    plat::SetNamedObjects(&m_faultyObjects);
    plat::SetWmi(&m_faultyWmi);
    plat::SetProcessInfo(&m_process);
    plat::SetFileSystem(&m_faultyFiles);
    m_installed = true;
}

void SimMachine::Uninstall() {
    if (!m_installed) return;
    plat::SetClock(nullptr);
    plat::SetDeviceTree(nullptr);
    plat::SetDeviceIo(nullptr);
    plat::SetServiceManager(nullptr);
    plat::SetRegistry(nullptr);
    plat::SetNamedObjects(nullptr);
    plat::SetWmi(nullptr);
    plat::SetProcessInfo(nullptr);
    plat::SetFileSystem(nullptr);
    m_installed = false;
}

size_t SimMachine::AddHub(const SimHubSpec& spec) {
    const size_t hc = static_cast<size_t>(std::clamp(spec.hostController, 0, static_cast<int>(m_hostControllers.size()) - 1));
    plat::DEVINST parent = m_tree.RootHubOf(m_hostControllers[hc]);
    std::vector<int> ports = spec.ports.empty() ? std::vector<int>{1} : spec.ports;
    for (size_t i = 0; i + 1 < ports.size(); ++i) {
        plat::DEVINST next = m_tree.AtPort(parent, ports[i]);
        if (next == 0) {
            UsbIdentity plain;
            plain.vid = kPlainHubVid;
            plain.pid = kPlainHubPid;
            plain.rev = 0x0100;
            plain.isHub = true;
            next = m_tree.Plug(parent, ports[i], plain);
        }
        parent = next;
    }
    const int port = ports.back();
    m_hubs.push_back(std::make_unique<EmulatedHub>(m_clock, spec.config));
    m_links.push_back(std::make_unique<TreeHubLink>(m_tree, *m_hubs.back(), parent, port, parent,
                                                    std::min(port + kCompanionPortOffset, 255)));
    return m_hubs.size() - 1;
}

EmulatedHub* SimMachine::HubAt(plat::DEVINST devInst) {
    if (devInst == 0) return nullptr;
    for (auto& link : m_links)
        if (link->DevInst() == devInst) return &link->Hub();
    return nullptr;
}

std::vector<SimPowerDevice> SimMachine::PowerDevices() {
    std::vector<SimPowerDevice> devices;
    for (auto& link : m_links) {
        plat::DEVINST node = link->DevInst();
        if (node == 0) continue;
        EmulatedHub* hub = &link->Hub();
        devices.push_back({m_tree.InstanceId(node), [hub] { return hub->PowerSavingEnabled(); },
                           [hub](bool enable) { hub->SetPowerSavingEnabled(enable); }});
    }
    return devices;
}

bool SimMachine::SwitchByInstanceId(const std::u16string& instanceId, bool enable) {
    for (auto& link : m_links) {
        plat::DEVINST node = link->DevInst();
        if (node != 0 && Upper(m_tree.InstanceId(node)) == Upper(instanceId)) {
            link->Hub().SetPowerSavingEnabled(enable);
            return true;
        }
    }
    return false;
}

}  // namespace sim
