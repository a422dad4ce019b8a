#pragma once
// The binary contract between the installer and a plug-in: the record of every device entry
// point and the types of the five exported C functions, found by name.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Byte-packed, 2137 bytes, little-endian; strings are UTF-16 and zero-terminated.
struct VqFwInfo {
    uint64_t cbSize;              // in: must be 2137
    char16_t szIcName[32];        // out: the plug-in's display name
    char16_t szMessage[1024];     // out: the reason of a failure
    int32_t nVersion[4];          // out: the version read, as four numbers
    uint8_t bForce;               // in: set by the host before VQ_UpdateFW; not read
};
#pragma pack(pop)

static_assert(sizeof(VqFwInfo) == 2137, "VqFwInfo is 2137 bytes");
static_assert(offsetof(VqFwInfo, szIcName) == 8);
static_assert(offsetof(VqFwInfo, szMessage) == 72);
static_assert(offsetof(VqFwInfo, nVersion) == 2120);
static_assert(offsetof(VqFwInfo, bForce) == 2136);
static_assert(sizeof(bool) == 1, "a plug-in's bool result is one byte");

constexpr uint64_t kVqFwInfoSize = sizeof(VqFwInfo);

// The host's progress function: the whole percent of the running update; result ignored.
typedef int (*pfnUpdateProgress)(int percent);

// The five entry points, in the order a host binds them. A plug-in answers true or false in
// its result's low byte; what the rest of the register holds is the plug-in's own business,
// so a host tests that byte (never a C++ bool, which a foreign 2 or 0x100 would break).
typedef uint8_t (*PFN_VQ_Initialize)(void* slot);
typedef void (*PFN_VQ_Finalize)(void* value);
typedef uint8_t (*PFN_VQ_GetVersionFromFwBin)(VqFwInfo* info);
typedef uint8_t (*PFN_VQ_GetVersionFromDevice)(VqFwInfo* info);
typedef uint8_t (*PFN_VQ_UpdateFW)(VqFwInfo* info, pfnUpdateProgress progress);
