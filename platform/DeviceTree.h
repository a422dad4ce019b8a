#pragma once
// The device-tree seam: what the operating system's configuration manager and setup API tell
// about the devices present on the machine. Discovery enumerates hubs and reads their
// properties through it; the access layer turns a device instance into its instance ID,
// location text and device interface path through it.
//
// Results follow the two families of the system below: the configuration-manager operations
// (Cm...) answer a CR_ code (0 = success, kCrNoSuchDevnode for an unknown device instance);
// the setup-API operations answer 0 or a Win32 error code. No operation throws. All of them
// run on the caller's thread; an implementation need not be thread-safe.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// A configuration-manager device instance (a handle of a node of the device tree).
using DEVINST = uint32_t;

// A 16-byte GUID, laid out as the system lays it out.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    friend bool operator==(const Guid&, const Guid&) = default;
};

// A device property key: property set and property ID.
struct DevPropKey {
    Guid fmtid;
    uint32_t pid = 0;
    friend bool operator==(const DevPropKey&, const DevPropKey&) = default;
};

// Device interface classes.
inline constexpr Guid kGuidDevInterfaceUsbHub = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};
inline constexpr Guid kGuidDevInterfaceUsbHostController = {0x3ABF6F2D, 0x71C4, 0x462A, {0x8A, 0x92, 0x1E, 0x68, 0x61, 0xE6, 0xAF, 0x27}};
inline constexpr Guid kGuidDevInterfaceUsbDevice = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// Device properties (all of the device property set {A45C254E-DF1C-4EFD-8020-67D146A850E0}).
inline constexpr Guid kDevPropSetDevice = {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}};
inline constexpr DevPropKey kDevPKeyHardwareIds = {kDevPropSetDevice, 3};      // UTF-16 multi-string
inline constexpr DevPropKey kDevPKeyCompatibleIds = {kDevPropSetDevice, 4};    // UTF-16 multi-string
inline constexpr DevPropKey kDevPKeyPowerData = {kDevPropSetDevice, 32};       // binary power record
inline constexpr DevPropKey kDevPKeyLocationPaths = {kDevPropSetDevice, 37};   // UTF-16 multi-string

// The device's power record as the power-data property holds it (56 bytes, little-endian):
// size, most recent power state (1 = D0 ... 4 = D3), capabilities, D1/D2/D3 latencies,
// the power state of each of the 7 system states, the deepest system wake state.
struct PowerData {
    uint32_t size = 56;
    uint32_t mostRecentPowerState = 1;
    uint32_t capabilities = 0;
    uint32_t d1Latency = 0, d2Latency = 0, d3Latency = 0;
    uint32_t powerStateMapping[7] = {};
    uint32_t deepestSystemWake = 0;
};
static_assert(sizeof(PowerData) == 56);

// One enumeration: the device information set of the setup API, taken as a snapshot.
struct DeviceSet {
    // False when the set could not be built (the system returned no set).
    bool valid = false;
    // The thread's last error right after the set was built. It may be nonzero although the
    // set is valid (some systems leave 2 behind on an empty set); callers decide.
    uint32_t lastError = 0;
    // The device instance of each element, in the system's element order (index 0 first).
    std::vector<DEVINST> devices;
};

class IDeviceTree {
public:
    // Configuration-manager results.
    static constexpr uint32_t kCrSuccess = 0x00;
    static constexpr uint32_t kCrNoSuchDevnode = 0x0D;
    static constexpr uint32_t kCrBufferSmall = 0x1A;
    static constexpr uint32_t kCrNoSuchValue = 0x25;
    // Win32 errors the setup-API operations use.
    static constexpr uint32_t kErrorInvalidData = 13;
    static constexpr uint32_t kErrorInsufficientBuffer = 122;
    static constexpr uint32_t kErrorNoMoreItems = 259;
    static constexpr uint32_t kErrorNotAllAssigned = 1300;
    // Node status bit: the device has a problem (not started, disabled, failed).
    static constexpr uint32_t kDnHasProblem = 0x400;
    // Property types.
    static constexpr uint32_t kPropTypeBinary = 0x1003;
    static constexpr uint32_t kPropTypeStringList = 0x2012;

    virtual ~IDeviceTree() = default;

    // --- Setup API ---

    // The present devices that expose a device interface of `interfaceClass` (present-only,
    // device-interface enumeration), one element per device instance.
    virtual DeviceSet GetClassDevs(const Guid& interfaceClass) = 0;
    // The present device whose instance ID is `instanceId` (compared case-insensitively), of
    // any class, when it exposes any device interface: zero or one element. An empty ID names
    // no device (the setup API would list every device): no set, last error 87.
    virtual DeviceSet GetDevsById(const std::u16string& instanceId) = 0;
    // Whether devInst exposes interface number `index` (0 first) of `interfaceClass`.
    // 0, or kErrorNoMoreItems when it has no such interface (or the device is unknown).
    virtual uint32_t EnumInterface(DEVINST devInst, const Guid& interfaceClass, uint32_t index) = 0;
    // The device path of that interface, the name to open the device with, and the byte size
    // of the detail record that carries it (4 + 2 × (characters + 1)). 0 or a Win32 error.
    virtual uint32_t GetInterfacePath(DEVINST devInst, const Guid& interfaceClass, uint32_t index,
                                      std::u16string& path, uint32_t& detailSize) = 0;
    // The location information text of the device ("Port_#0002.Hub_#0003"), read into a
    // 260-byte buffer: kErrorInsufficientBuffer when it does not fit (129 characters at most),
    // kErrorInvalidData when the device has none or is unknown.
    virtual uint32_t GetLocationInformation(DEVINST devInst, std::u16string& text) = 0;
    // Disables (enable false) or enables the present device, as a property change of global
    // scope. 0 or a Win32 error; `atParams` is true when the failure came from setting the
    // change's parameters rather than from applying them.
    virtual uint32_t ChangeState(DEVINST devInst, bool enable, bool& atParams) = 0;

    // --- Configuration manager ---

    // The device instance ID (UTF-16) read into a buffer of `bufferChars` characters: an ID
    // of bufferChars characters or more answers kCrBufferSmall and leaves `id` empty.
    virtual uint32_t CmGetDeviceId(DEVINST devInst, std::u16string& id, uint32_t bufferChars = 200) = 0;
    // Tree walks: the parent, the first child, the next sibling. kCrNoSuchDevnode when there
    // is none or devInst is unknown; `out` is then 0.
    virtual uint32_t CmGetParent(DEVINST devInst, DEVINST& out) = 0;
    virtual uint32_t CmGetChild(DEVINST devInst, DEVINST& out) = 0;
    virtual uint32_t CmGetSibling(DEVINST devInst, DEVINST& out) = 0;
    // The node's status bits (kDnHasProblem among them) and its problem number.
    virtual uint32_t CmGetNodeStatus(DEVINST devInst, uint32_t& status, uint32_t& problem) = 0;
    // Reads a device property into `buffer`, whose capacity is passed in `size` (bytes).
    // On success: type, the bytes written, and `size` = their count. When the value does not
    // fit: kCrBufferSmall, nothing written, `size` = the bytes needed. Any other failure
    // (kCrNoSuchDevnode, kCrNoSuchValue): nothing written, `size` = 0.
    virtual uint32_t CmGetProperty(DEVINST devInst, const DevPropKey& key, uint32_t& type, uint8_t* buffer,
                                   uint32_t& size) = 0;
};

// The device tree in use: the one installed with SetDeviceTree, else this platform's real one
// (on a platform without one, a tree that finds nothing).
IDeviceTree& DeviceTree();
// Installs `tree` for the whole module (nullptr restores the real one). The caller keeps
// ownership. Not synchronised: install before use.
void SetDeviceTree(IDeviceTree* tree);
IDeviceTree& RealDeviceTree();

}  // namespace plat
