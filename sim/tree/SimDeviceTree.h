#pragma once
// The simulated machine's device tree: host controllers, their root hubs, hubs at any tier
// and the devices on their ports, as the configuration manager and the setup API of a real
// machine report them (plat::IDeviceTree).
//
// Model:
// - A node is one device instance, named by its instance ID. Its DEVINST is given when the
//   instance ID is first seen and kept for the life of the tree, so a device that leaves and
//   comes back with the same IDs at the same port has the same DEVINST again; a device that
//   comes back with other IDs (a hub in ROM code with another product ID) is another node.
// - A node is present when it is attached, its parent is present and no ancestor is
//   disabled. Absent nodes are unknown to every query (kCrNoSuchDevnode, no set element).
// - Interfaces: host controllers expose the host-controller class; root hubs the hub class;
//   hubs on a port the hub and the USB-device class; other devices the USB-device class.
//   A disabled node keeps its node (status with kDnHasProblem) but exposes no interface.
// - Properties: hardware IDs "USB\VID_xxxx&PID_yyyy&REV_zzzz", "USB\VID_xxxx&PID_yyyy";
//   compatible IDs by class ("USB\USB20_HUB" for a hub, "USB\USB30_HUB" for a SuperSpeed
//   hub); location paths "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(2)" (a device on a root
//   port also has an ACPI path second); location information "Port_#0002.Hub_#0003" (the
//   parent hub's number); power data (D0 unless set).
// All operations are safe to call from any thread (one lock); the change hook runs outside it.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DeviceTree.h"

namespace sim {

using plat::DEVINST;

// What a USB device on a port says about itself when it enumerates.
struct UsbIdentity {
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint16_t rev = 0;
    bool isHub = false;        // a hub: class 09, exposes the hub interface class
    bool superSpeed = false;   // a SuperSpeed hub (the USB 3 companion of a monitor hub)
    uint8_t hubProtocol = 2;   // a USB 2 hub's protocol: 1 single TT, 2 multiple TTs
    std::string serial;        // the instance suffix when the device has a serial number
};

class SimDeviceTree final : public plat::IDeviceTree {
public:
    SimDeviceTree();
    ~SimDeviceTree() override;
    SimDeviceTree(const SimDeviceTree&) = delete;
    SimDeviceTree& operator=(const SimDeviceTree&) = delete;

    // --- Building a scene ---

    // Adds a present host controller at the PCI path and its root hub; returns the host
    // controller. The root hub is USBROOT(0) below it and gets the next hub number.
    DEVINST AddHostController(const std::string& pciPath = "PCIROOT(0)#PCI(1400)");
    // The root hub of a host controller (0 when hc is none).
    DEVINST RootHubOf(DEVINST hostController) const;
    // Attaches a device with `id` at `port` (1-255) of the hub node `parentHub`, detaching
    // whatever was there. Returns its node: the existing one when this instance ID was seen
    // before, else a new one, whose DEVINST is `wanted` when nonzero and unused, otherwise
    // the next free value. 0 when parentHub is not a hub.
    DEVINST Plug(DEVINST parentHub, int port, const UsbIdentity& id, DEVINST wanted = 0);
    // Detaches the device at a port (what is below it goes absent with it). False when the
    // port is empty.
    bool Unplug(DEVINST parentHub, int port);
    // The node attached at a port, 0 when none.
    DEVINST AtPort(DEVINST parentHub, int port) const;
    // The node's problem number (0 clears it); a nonzero problem sets kDnHasProblem.
    void SetProblem(DEVINST devInst, uint32_t problem);
    // The power state the power data reports (1 = D0 ... 4 = D3).
    void SetPowerState(DEVINST devInst, uint32_t state);
    // Replaces what a property of the node reads: the raw bytes (a UTF-16 multi-string for
    // the ID and path properties), or no value at all when `bytes` is empty.
    void SetProperty(DEVINST devInst, const plat::DevPropKey& key, std::vector<uint8_t> bytes);
    // Makes property reads of the node fail with kCrNoSuchValue (all of them) or not.
    void SetPropertiesUnreadable(DEVINST devInst, bool unreadable);
    // Makes every class enumeration fail (no set, last error `error`), or not (error 0).
    void FailEnumeration(uint32_t error);

    // --- What the simulated driver and the tests look up ---

    // The present node whose device interface path (any class it exposes) is `path`
    // (case-insensitive), and that class; 0 when none.
    DEVINST FindByInterfacePath(const std::u16string& path, plat::Guid* interfaceClass = nullptr) const;
    // The instance ID of a node, present or not (empty when unknown).
    std::u16string InstanceId(DEVINST devInst) const;
    bool IsPresent(DEVINST devInst) const;
    bool IsDisabled(DEVINST devInst) const;
    // Called after ChangeState has disabled (false) or enabled (true) a node.
    void SetStateChangeHook(std::function<void(DEVINST, bool enabled)> hook);
    // Number of ChangeState calls that succeeded.
    int StateChanges() const;

    // --- plat::IDeviceTree ---
    plat::DeviceSet GetClassDevs(const plat::Guid& interfaceClass) override;
    plat::DeviceSet GetDevsById(const std::u16string& instanceId) override;
    uint32_t EnumInterface(DEVINST devInst, const plat::Guid& interfaceClass, uint32_t index) override;
    uint32_t GetInterfacePath(DEVINST devInst, const plat::Guid& interfaceClass, uint32_t index,
                              std::u16string& path, uint32_t& detailSize) override;
    uint32_t GetLocationInformation(DEVINST devInst, std::u16string& text) override;
    uint32_t ChangeState(DEVINST devInst, bool enable, bool& atParams) override;
    uint32_t CmGetDeviceId(DEVINST devInst, std::u16string& id, uint32_t bufferChars = 200) override;
    uint32_t CmGetParent(DEVINST devInst, DEVINST& out) override;
    uint32_t CmGetChild(DEVINST devInst, DEVINST& out) override;
    uint32_t CmGetSibling(DEVINST devInst, DEVINST& out) override;
    uint32_t CmGetNodeStatus(DEVINST devInst, uint32_t& status, uint32_t& problem) override;
    uint32_t CmGetProperty(DEVINST devInst, const plat::DevPropKey& key, uint32_t& type, uint8_t* buffer,
                           uint32_t& size) override;

private:
    enum class Kind { HostController, RootHub, Hub, Device };
    struct Node {
        Kind kind = Kind::Device;
        DEVINST devInst = 0;
        std::u16string instanceId;
        UsbIdentity id;
        std::string pciPath;             // host controllers
        DEVINST parent = 0;
        int port = 0;                    // port on the parent hub; USBROOT index of a root hub
        int hubNumber = 0;               // hubs and root hubs
        bool attached = true;
        bool disabled = false;
        bool unreadable = false;
        uint32_t problem = 0;
        uint32_t powerState = 1;
        std::map<int, DEVINST> ports;    // hubs: the node attached at each port
        std::map<uint32_t, std::vector<uint8_t>> overrides;  // property ID -> bytes (device set)
    };

    Node* Find(DEVINST devInst);
    const Node* Find(DEVINST devInst) const;
    const Node* FindPresent(DEVINST devInst) const;
    bool PresentLocked(const Node& node) const;
    std::vector<plat::Guid> Interfaces(const Node& node) const;
    std::vector<const Node*> PresentChildren(DEVINST parent) const;
    DEVINST NewDevInst(DEVINST wanted);
    Node& AddNode(Kind kind, const std::u16string& instanceId, DEVINST parent, int port, DEVINST wanted);
    std::vector<std::u16string> LocationPaths(const Node& node) const;
    std::u16string LocationInformation(const Node& node) const;
    std::vector<std::u16string> HardwareIds(const Node& node) const;
    std::vector<std::u16string> CompatibleIds(const Node& node) const;
    static std::u16string InterfacePath(const Node& node, const plat::Guid& interfaceClass);

    mutable std::mutex m_lock;
    std::map<DEVINST, Node> m_nodes;              // by DEVINST; std::map keeps addresses stable
    std::map<std::u16string, DEVINST> m_byId;     // upper-cased instance ID -> node
    int m_nextHubNumber = 1;
    DEVINST m_nextDevInst = 1;
    uint32_t m_enumError = 0;
    int m_stateChanges = 0;
    std::function<void(DEVINST, bool)> m_stateHook;
};

}  // namespace sim
