// CPropertyEx: selective suspend of a Billboard device, through the registry value
// "DeviceIdleEnabled" of its device parameters and a restart of the device. Only the
// Billboard probe uses it.
#include <algorithm>
#include <functional>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "plugin/access/PropertyEx.h"

namespace {

CMsg* Log() { return CMsg::GetInstance(); }

const std::u16string kIdleValue = u"DeviceIdleEnabled";

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

// The device's upper-cased instance ID and the registry key of its vendor and product ID.
// False (logged) when the ID cannot be read or names no IDs.
bool DeviceKey(const char* func, DEVINST devInst, std::string& id, std::u16string& keyPath) {
    std::u16string wide;
    if (plat::DeviceTree().CmGetDeviceId(devInst, wide, 260) != 0) {
        Log()->Print(0, func, "CM_Get_Device_ID Fail\n");
        return false;
    }
    id = plat::Utf16ToAnsi(wide);
    Log()->Print(0, func, "DevInst:%d,Device ID:%s\n", static_cast<int>(devInst), id.c_str());
    id = Upper(id);
    size_t vid = id.find("VID_"), pid = id.find("PID_");
    if (vid == std::string::npos || vid + 8 > id.size()) {
        Log()->Print(0, func, "Find VID Substr Fail\n");
        return false;
    }
    if (pid == std::string::npos || pid + 8 > id.size()) {
        Log()->Print(0, func, "Find PID Substr Fail\n");
        return false;
    }
    keyPath = plat::AnsiToUtf16("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_" + id.substr(vid + 4, 4) + "&PID_" +
                                id.substr(pid + 4, 4));
    return true;
}

// Finds, among the instance subkeys of `keyPath` whose names occur in `id`, the first whose
// "Device Parameters" hold "DeviceIdleEnabled", and hands its key, type and bytes to `onValue`.
// False when the vendor key or its subkeys cannot be read.
bool ForIdleValue(const char* func, const std::u16string& keyPath, const std::string& id,
                  const std::function<void(plat::Handle, uint32_t, const std::vector<uint8_t>&)>& onValue) {
    plat::IRegistry& registry = plat::Registry();
    plat::Handle root = plat::kNullHandle;
    if (registry.OpenKey(keyPath, false, root) != 0) {
        Log()->Print(3, func, "Open Registry Fail -- 1\n");
        return false;
    }
    std::vector<std::u16string> names;
    if (registry.SubKeyNames(root, names) != 0) {
        Log()->Print(3, func, "Get SubKey Cnt Fail\n");
        registry.CloseKey(root);
        return false;
    }
    registry.CloseKey(root);
    for (const std::u16string& name : names) {
        if (id.find(Upper(plat::Utf16ToAnsi(name))) == std::string::npos) continue;
        const std::u16string path = keyPath + u"\\" + name + u"\\Device Parameters";
        plat::Handle key = plat::kNullHandle;
        if (registry.OpenKey(path, true, key) != 0) {
            Log()->Print(3, func, "Open Registry:%s Fail\n", plat::Utf16ToAnsi(path).c_str());
            continue;
        }
        std::vector<std::u16string> values;
        if (registry.ValueNames(key, values) != 0) {
            Log()->Print(3, func, "Get SubKey Value Cnt Fail\n");
            registry.CloseKey(key);
            continue;
        }
        if (std::find(values.begin(), values.end(), kIdleValue) == values.end()) {
            registry.CloseKey(key);
            continue;
        }
        uint32_t type = 0;
        std::vector<uint8_t> data;
        if (registry.QueryValue(key, kIdleValue, type, data) != 0)
            Log()->Print(3, func, "Get DeviceIdleEnabled Key Value Fail\n");
        else
            onValue(key, type, data);
        registry.CloseKey(key);
        break;
    }
    return true;
}

int32_t ValueOf(const std::vector<uint8_t>& data) {
    uint32_t value = 0;
    for (size_t i = 0; i < data.size() && i < 4; ++i) value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return static_cast<int32_t>(value);
}

}  // namespace

int CPropertyEx::Vq_TurnOffBBSS(DEVINST devInst, int* oldSSValue) {
    int own = -1;
    return TurnOffBB(devInst, oldSSValue ? oldSSValue : &own, oldSSValue != nullptr);
}

int CPropertyEx::TurnOffBB(DEVINST devInst, int* old, bool recording) {
    static const char* const kFunc = "CPropertyEx::Vq_TurnOffBBSS";
    std::string id;
    std::u16string keyPath;
    if (!DeviceKey(kFunc, devInst, id, keyPath)) return 0;
    bool changed = false;
    ForIdleValue(kFunc, keyPath, id, [&](plat::Handle key, uint32_t type, const std::vector<uint8_t>& data) {
        int32_t value = ValueOf(data);
        Log()->Print(1, kFunc, "DeviceIdleEnabled Value is %d\n", value);
        if (value != 1) {
            *old = 0;
            return;
        }
        *old = -1;
        if (plat::Registry().SetValue(key, kIdleValue, type, std::vector<uint8_t>(data.size(), 0)) != 0)
            Log()->Print(3, kFunc, "Set SubKey Value Fail\n");
        else
            changed = true;
    });

    uint8_t power[128] = {};
    uint32_t type = 0, size = sizeof power;
    if (plat::DeviceTree().CmGetProperty(devInst, plat::kDevPKeyPowerData, type, power, size) == 0 && size >= 8 &&
        ValueOf({power + 4, power + 8}) == 1 && *old == 0) {
        Log()->Print(0, kFunc, "The Dev already In D0,Not turn off Save Mode\n");
        return 1;
    }
    if (!changed) return 0;
    int result = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        result = Vq_DisableAndEnableDevice(devInst);
        if (result) break;
        if (recording)
            Log()->Print(3, kFunc, "Disable Enable Device Fail\n");
        else
            Log()->Print(3, kFunc, "Disable Enable Device Fail,nRetryCount is %d\n", attempt);
        plat::Clock().Sleep(1000);
    }
    return result;
}

int CPropertyEx::Vq_TurnOnBBSS(DEVINST devInst) {
    static const char* const kFunc = "CPropertyEx::Vq_TurnOnBBSS";
    std::string id;
    std::u16string keyPath;
    if (!DeviceKey(kFunc, devInst, id, keyPath)) return 0;
    bool written = false;
    ForIdleValue(kFunc, keyPath, id, [&](plat::Handle key, uint32_t, const std::vector<uint8_t>& data) {
        Log()->Print(1, kFunc, "DeviceIdleEnabled Value is %d\n", ValueOf(data));
        if (plat::Registry().SetValue(key, kIdleValue, plat::IRegistry::kTypeDword, {1, 0, 0, 0}) != 0)
            Log()->Print(3, kFunc, "Set SubKey Value Fail\n");
        else
            written = true;
    });
    if (!written) return 0;
    int result = Vq_DisableAndEnableDevice(devInst);
    if (!result) Log()->Print(3, kFunc, "Disable Enable Device Fail\n");
    return result;
}

int CPropertyEx::Vq_DisableAndEnableDevice(DEVINST devInst) {
    static const char* const kFunc = "CPropertyEx::Vq_DisableAndEnableDevice";
    plat::IDeviceTree& tree = plat::DeviceTree();
    plat::DeviceSet set = tree.GetClassDevs(plat::kGuidDevInterfaceUsbDevice);
    int result = 0;
    if (std::find(set.devices.begin(), set.devices.end(), devInst) != set.devices.end()) {
        bool atParams = false;
        uint32_t stop = tree.ChangeState(devInst, false, atParams);
        if (stop)
            Log()->Print(3, kFunc,
                         atParams ? "SetupDiSetClassInstallParams Stop ERROR!Error Code is 0x%x\n"
                                  : "Stop Device ERROR!Error Code is 0x%x\n",
                         stop);
        plat::Clock().Sleep(3000);
        uint32_t start = tree.ChangeState(devInst, true, atParams);
        if (start)
            Log()->Print(3, kFunc,
                         atParams ? "SetupDiSetClassInstallParams START ERROR!Error Code is 0x%x\n"
                                  : "START Device ERROR!Error Code is 0x%x\n",
                         start);
        result = (stop == 0 && start == 0) ? 1 : 0;
    }
    Log()->Print(1, kFunc, "Return %d\n", result);
    return result;
}
