#pragma once
// The simulated machine's registry below HKEY_LOCAL_MACHINE. Key paths and value names
// compare case-insensitively; subkeys and values enumerate in creation order. Opening a key
// for writing needs an elevated process.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace sim {

class SimProcess;

class SimRegistry final : public plat::IRegistry {
public:
    explicit SimRegistry(const SimProcess& process) : m_process(process) {}

    // Scene and inspection (no rights needed). Setting a value creates its key and parents.
    void CreateKey(const std::u16string& path);
    void DeleteKey(const std::u16string& path);  // with its subkeys
    bool KeyExists(const std::u16string& path) const;
    void SetDword(const std::u16string& path, const std::u16string& name, uint32_t value);
    // False when the key or value is missing or not a 32-bit number.
    bool GetDword(const std::u16string& path, const std::u16string& name, uint32_t& value) const;
    size_t OpenKeys() const { return m_handles.size(); }

    // plat::IRegistry
    uint32_t OpenKey(const std::u16string& path, bool writable, plat::Handle& key) override;
    uint32_t SubKeyNames(plat::Handle key, std::vector<std::u16string>& names) override;
    uint32_t ValueNames(plat::Handle key, std::vector<std::u16string>& names) override;
    uint32_t QueryValue(plat::Handle key, const std::u16string& name, uint32_t& type, std::vector<uint8_t>& data) override;
    uint32_t SetValue(plat::Handle key, const std::u16string& name, uint32_t type, const std::vector<uint8_t>& data) override;
    void CloseKey(plat::Handle key) override;

private:
    struct Value {
        std::u16string name;
        uint32_t type = 0;
        std::vector<uint8_t> data;
    };
    struct Key {
        std::u16string name;  // last path element as created
        uint64_t order = 0;
        std::vector<Value> values;
    };
    struct Open {
        std::u16string path;  // normalized
        bool writable = false;
    };

    static std::u16string Upper(std::u16string text);
    static std::u16string Normalize(const std::u16string& path);
    Key* FindKey(const std::u16string& normalized);
    Key& MakeKey(const std::u16string& path);
    Value* FindValue(Key& key, const std::u16string& name);
    const Open* FindOpen(plat::Handle key) const;

    const SimProcess& m_process;
    std::map<std::u16string, Key> m_keys;  // by normalized (upper-case) path
    std::map<plat::Handle, Open> m_handles;
    plat::Handle m_nextHandle = 0x80000100;
    uint64_t m_nextOrder = 1;
};

}  // namespace sim
