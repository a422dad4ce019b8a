#include <windows.h>

#include <vector>

#include "platform/Registry.h"
#include "platform/win32/Win32Handles.h"

namespace plat {
namespace {

using win32::FromHandle;
using win32::ToHandle;

class Win32Registry final : public IRegistry {
public:
    uint32_t OpenKey(const std::u16string& path, bool writable, Handle& key) override {
        HKEY h = nullptr;
        REGSAM access = KEY_READ | (writable ? KEY_SET_VALUE | KEY_CREATE_SUB_KEY : 0);
        LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32::Wide(path), 0, access, &h);
        key = status == ERROR_SUCCESS ? ToHandle(h) : kNullHandle;
        return static_cast<uint32_t>(status);
    }

    uint32_t SubKeyNames(Handle key, std::vector<std::u16string>& names) override {
        return Names(key, names, true);
    }

    uint32_t ValueNames(Handle key, std::vector<std::u16string>& names) override {
        return Names(key, names, false);
    }

    uint32_t QueryValue(Handle key, const std::u16string& name, uint32_t& type, std::vector<uint8_t>& data) override {
        DWORD t = 0, size = 0;
        LSTATUS status = RegQueryValueExW(FromHandle<HKEY>(key), win32::Wide(name), nullptr, &t, nullptr, &size);
        if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
        data.assign(size, 0);
        status = RegQueryValueExW(FromHandle<HKEY>(key), win32::Wide(name), nullptr, &t, data.data(), &size);
        if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
        data.resize(size);
        type = t;
        return 0;
    }

    uint32_t SetValue(Handle key, const std::u16string& name, uint32_t type, const std::vector<uint8_t>& data) override {
        return static_cast<uint32_t>(RegSetValueExW(FromHandle<HKEY>(key), win32::Wide(name), 0, type, data.data(),
                                                    static_cast<DWORD>(data.size())));
    }

    void CloseKey(Handle key) override {
        if (key != kNullHandle) RegCloseKey(FromHandle<HKEY>(key));
    }

private:
    static uint32_t Names(Handle key, std::vector<std::u16string>& names, bool subKeys) {
        DWORD keyCount = 0, keyMax = 0, valueCount = 0, valueMax = 0;
        LSTATUS status = RegQueryInfoKeyW(FromHandle<HKEY>(key), nullptr, nullptr, nullptr, &keyCount, &keyMax, nullptr,
                                          &valueCount, &valueMax, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
        names.clear();
        std::vector<wchar_t> name((subKeys ? keyMax : valueMax) + 1);
        for (DWORD i = 0; i < (subKeys ? keyCount : valueCount); ++i) {
            DWORD n = static_cast<DWORD>(name.size());
            status = subKeys ? RegEnumKeyExW(FromHandle<HKEY>(key), i, name.data(), &n, nullptr, nullptr, nullptr, nullptr)
                             : RegEnumValueW(FromHandle<HKEY>(key), i, name.data(), &n, nullptr, nullptr, nullptr, nullptr);
            if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
            names.push_back(win32::FromWide(name.data(), n));
        }
        return 0;
    }
};

}  // namespace

IRegistry& RealRegistry() {
    static Win32Registry registry;
    return registry;
}

}  // namespace plat
