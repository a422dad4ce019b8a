#pragma once
// The registry seam: keys under HKEY_LOCAL_MACHINE. Every operation runs on the caller's
// thread and returns 0 or a system error code (err::kFileNotFound for a missing key or value).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Handle.h"

namespace plat {

class IRegistry {
public:
    static constexpr uint32_t kTypeDword = 4;  // a 32-bit little-endian number

    virtual ~IRegistry() = default;
    // Opens HKEY_LOCAL_MACHINE\`path` for reading, or also for writing values and creating
    // subkeys when `writable`.
    virtual uint32_t OpenKey(const std::u16string& path, bool writable, Handle& key) = 0;
    // The names of the key's subkeys, in the registry's enumeration order.
    virtual uint32_t SubKeyNames(Handle key, std::vector<std::u16string>& names) = 0;
    // The names of the key's values, in enumeration order.
    virtual uint32_t ValueNames(Handle key, std::vector<std::u16string>& names) = 0;
    // Reads value `name`: its type and bytes.
    virtual uint32_t QueryValue(Handle key, const std::u16string& name, uint32_t& type, std::vector<uint8_t>& data) = 0;
    // Writes value `name` with the given type and bytes.
    virtual uint32_t SetValue(Handle key, const std::u16string& name, uint32_t type, const std::vector<uint8_t>& data) = 0;
    // Closes a key of OpenKey (0 does nothing).
    virtual void CloseKey(Handle key) = 0;
};

// The seam in use: the installed one, else this platform's real one (on a platform without a
// registry, every key is missing).
IRegistry& Registry();
void SetRegistry(IRegistry* registry);
IRegistry& RealRegistry();

// Reads the 32-bit value `name` of HKEY_LOCAL_MACHINE\`path`: 0, or the error of the open or
// the read (err::kInvalidParameter when the value is not a 4-byte number).
uint32_t ReadRegistryDword(const std::u16string& path, const std::u16string& name, uint32_t& value);

}  // namespace plat
