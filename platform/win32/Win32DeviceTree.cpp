// The device tree of Windows: the setup API (device information sets, device interfaces,
// registry properties, property changes) and the configuration manager (instance IDs, tree
// walks, node status, device properties).
// clang-format off
#include <windows.h>
#include <devpropdef.h>
#include <setupapi.h>
#include <cfgmgr32.h>
// clang-format on

#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/DeviceTree.h"
#include "platform/win32/Win32SystemLibrary.h"

namespace plat {
namespace {

GUID ToGuid(const Guid& g) {
    static_assert(sizeof(GUID) == sizeof(Guid));
    GUID out;
    std::memcpy(&out, &g, sizeof out);
    return out;
}

std::u16string FromWide(const wchar_t* text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return std::u16string(reinterpret_cast<const char16_t*>(text), std::wcslen(text));
}

const wchar_t* ToWide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The configuration manager's functions, bound from the system directory's cfgmgr32.dll (not
// imported: see Win32SystemLibrary.h). A function that cannot be bound answers
// CR_CALL_NOT_IMPLEMENTED, with the system's error code as the thread's last error.
using win32::SystemFunction;
struct ConfigManager {
    win32::SystemLibrary library{L"cfgmgr32.dll"};
    SystemFunction<decltype(::CM_Get_Device_IDW)> getDeviceId{library, "CM_Get_Device_IDW"};
    SystemFunction<decltype(::CM_Get_Parent)> getParent{library, "CM_Get_Parent"};
    SystemFunction<decltype(::CM_Get_Child)> getChild{library, "CM_Get_Child"};
    SystemFunction<decltype(::CM_Get_Sibling)> getSibling{library, "CM_Get_Sibling"};
    SystemFunction<decltype(::CM_Get_DevNode_Status)> getStatus{library, "CM_Get_DevNode_Status"};
    SystemFunction<decltype(::CM_Get_DevNode_PropertyW)> getProperty{library, "CM_Get_DevNode_PropertyW"};
};

const ConfigManager& Cm() {
    static const ConfigManager cm;
    return cm;
}

// A device information set with its one element for a device instance, found by the
// instance ID. Destroys the set when it goes.
class Element {
public:
    // With an interface class: the present device's set for that class, element 0 (a device
    // without such an interface has none). Without: the device opened by its instance ID.
    // error() is 0 on success, else the Win32 error of the failed step.
    Element(DEVINST devInst, const GUID* cls) {
        wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
        auto* getDeviceId = Cm().getDeviceId.get();
        if (!getDeviceId) {
            m_error = Cm().getDeviceId.error();
            return;
        }
        if (getDeviceId(devInst, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) {
            m_error = ERROR_NO_MORE_ITEMS;  // the device is unknown: nothing to enumerate
            return;
        }
        m_data.cbSize = sizeof m_data;
        if (cls != nullptr) {
            m_set = SetupDiGetClassDevsW(cls, id, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
            if (m_set == INVALID_HANDLE_VALUE) {
                m_error = GetLastError();
                return;
            }
            if (!SetupDiEnumDeviceInfo(m_set, 0, &m_data)) m_error = GetLastError();
            return;
        }
        m_set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
        if (m_set == INVALID_HANDLE_VALUE) {
            m_error = GetLastError();
            return;
        }
        if (!SetupDiOpenDeviceInfoW(m_set, id, nullptr, 0, &m_data)) m_error = GetLastError();
    }
    ~Element() {
        if (m_set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(m_set);
    }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    DWORD error() const { return m_error; }
    HDEVINFO set() const { return m_set; }
    SP_DEVINFO_DATA* data() { return &m_data; }

private:
    HDEVINFO m_set = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA m_data = {};
    DWORD m_error = 0;
};

DeviceSet Enumerate(const GUID* cls, const wchar_t* enumerator, DWORD flags) {
    DeviceSet result;
    SetLastError(0);
    HDEVINFO set = SetupDiGetClassDevsW(cls, enumerator, nullptr, flags);
    result.lastError = GetLastError();
    if (set == INVALID_HANDLE_VALUE) return result;
    result.valid = true;
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) result.devices.push_back(data.DevInst);
    SetupDiDestroyDeviceInfoList(set);
    return result;
}

class Win32DeviceTree final : public IDeviceTree {
public:
    DeviceSet GetClassDevs(const Guid& interfaceClass) override {
        GUID cls = ToGuid(interfaceClass);
        return Enumerate(&cls, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    }

    DeviceSet GetDevsById(const std::u16string& instanceId) override {
        // The setup API takes an empty enumerator for none and lists every device.
        if (instanceId.empty()) return DeviceSet{false, ERROR_INVALID_PARAMETER, {}};
        return Enumerate(nullptr, ToWide(instanceId), DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE);
    }

    uint32_t EnumInterface(DEVINST devInst, const Guid& interfaceClass, uint32_t index) override {
        GUID cls = ToGuid(interfaceClass);
        Element element(devInst, &cls);
        if (element.error()) return element.error();
        SP_DEVICE_INTERFACE_DATA iface = {};
        iface.cbSize = sizeof iface;
        if (!SetupDiEnumDeviceInterfaces(element.set(), element.data(), &cls, index, &iface)) return GetLastError();
        return 0;
    }

    uint32_t GetInterfacePath(DEVINST devInst, const Guid& interfaceClass, uint32_t index, std::u16string& path,
                              uint32_t& detailSize) override {
        path.clear();
        detailSize = 0;
        GUID cls = ToGuid(interfaceClass);
        Element element(devInst, &cls);
        if (element.error()) return element.error();
        SP_DEVICE_INTERFACE_DATA iface = {};
        iface.cbSize = sizeof iface;
        if (!SetupDiEnumDeviceInterfaces(element.set(), element.data(), &cls, index, &iface)) return GetLastError();
        DWORD size = 0;
        if (!SetupDiGetDeviceInterfaceDetailW(element.set(), &iface, nullptr, 0, &size, nullptr)) {
            DWORD error = GetLastError();
            if (error != ERROR_INSUFFICIENT_BUFFER) return error;
        }
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return ERROR_INVALID_DATA;
        // The record is allocated as whole DWORDs so that its cbSize field is aligned.
        std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(element.set(), &iface, detail, size, nullptr, nullptr))
            return GetLastError();
        path = FromWide(detail->DevicePath);
        detailSize = size;
        return 0;
    }

    uint32_t GetLocationInformation(DEVINST devInst, std::u16string& text) override {
        text.clear();
        Element element(devInst, nullptr);
        if (element.error()) return element.error() == ERROR_NO_MORE_ITEMS ? ERROR_INVALID_DATA : element.error();
        wchar_t buffer[131] = {};  // 260 bytes for the system, one unit more for the terminator
        DWORD type = 0;
        if (!SetupDiGetDeviceRegistryPropertyW(element.set(), element.data(), SPDRP_LOCATION_INFORMATION, &type,
                                               reinterpret_cast<BYTE*>(buffer), 260, nullptr))
            return GetLastError();
        text = FromWide(buffer);
        return 0;
    }

    uint32_t ChangeState(DEVINST devInst, bool enable, bool& atParams) override {
        atParams = false;
        Element element(devInst, nullptr);
        if (element.error()) {
            atParams = true;
            return element.error();
        }
        SP_PROPCHANGE_PARAMS params = {};
        params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
        params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
        params.StateChange = enable ? DICS_ENABLE : DICS_DISABLE;
        params.Scope = DICS_FLAG_GLOBAL;
        params.HwProfile = 0;
        if (!SetupDiSetClassInstallParamsW(element.set(), element.data(), &params.ClassInstallHeader, sizeof params)) {
            atParams = true;
            return GetLastError();
        }
        if (!SetupDiChangeState(element.set(), element.data())) return GetLastError();
        return 0;
    }

    uint32_t CmGetDeviceId(DEVINST devInst, std::u16string& id, uint32_t bufferChars) override {
        id.clear();
        auto* getDeviceId = Cm().getDeviceId.get();
        if (!getDeviceId) return CR_CALL_NOT_IMPLEMENTED;
        std::vector<wchar_t> buffer(static_cast<size_t>(bufferChars) + 1, L'\0');
        CONFIGRET cr = getDeviceId(devInst, buffer.data(), bufferChars, 0);
        if (cr != CR_SUCCESS) return cr;
        // An ID that fills the whole buffer comes back without its terminator: too small.
        if (std::wcslen(buffer.data()) >= bufferChars) return CR_BUFFER_SMALL;
        id = FromWide(buffer.data());
        return CR_SUCCESS;
    }

    uint32_t CmGetParent(DEVINST devInst, DEVINST& out) override { return Walk(Cm().getParent, devInst, out); }
    uint32_t CmGetChild(DEVINST devInst, DEVINST& out) override { return Walk(Cm().getChild, devInst, out); }
    uint32_t CmGetSibling(DEVINST devInst, DEVINST& out) override { return Walk(Cm().getSibling, devInst, out); }

    uint32_t CmGetNodeStatus(DEVINST devInst, uint32_t& status, uint32_t& problem) override {
        ULONG s = 0, p = 0;
        auto* getStatus = Cm().getStatus.get();
        CONFIGRET cr = getStatus ? getStatus(&s, &p, devInst, 0) : CR_CALL_NOT_IMPLEMENTED;
        status = cr == CR_SUCCESS ? s : 0;
        problem = cr == CR_SUCCESS ? p : 0;
        return cr;
    }

    uint32_t CmGetProperty(DEVINST devInst, const DevPropKey& key, uint32_t& type, uint8_t* buffer,
                           uint32_t& size) override {
        DEVPROPKEY k;
        k.fmtid = ToGuid(key.fmtid);
        k.pid = key.pid;
        DEVPROPTYPE t = 0;
        ULONG n = size;
        auto* getProperty = Cm().getProperty.get();
        CONFIGRET cr = getProperty ? getProperty(devInst, &k, &t, buffer, &n, 0) : CR_CALL_NOT_IMPLEMENTED;
        type = cr == CR_SUCCESS ? t : 0;
        size = (cr == CR_SUCCESS || cr == CR_BUFFER_SMALL) ? n : 0;
        return cr;
    }

private:
    template <typename Fn>
    static uint32_t Walk(const SystemFunction<Fn>& walk, DEVINST devInst, DEVINST& out) {
        ::DEVINST next = 0;
        auto* fn = walk.get();
        CONFIGRET cr = fn ? fn(&next, devInst, 0) : CR_CALL_NOT_IMPLEMENTED;
        out = cr == CR_SUCCESS ? next : 0;
        return cr;
    }
};

}  // namespace

IDeviceTree& RealDeviceTree() {
    static Win32DeviceTree tree;
    return tree;
}

}  // namespace plat
