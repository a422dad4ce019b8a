#pragma once
// A version record: a 16-byte marker followed by the two 32-bit file version words and their
// bitwise complements as a check, all little-endian (32 bytes). The Linux build embeds one in
// every module in place of the Windows version resource; the simulated machine's driver images
// carry one under their own marker.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Host.h"

namespace plat {

constexpr size_t kVersionRecordSize = 32;
using VersionMarker = std::array<unsigned char, 16>;

// The record for `version` under `marker`.
std::array<unsigned char, kVersionRecordSize> MakeVersionRecord(const VersionMarker& marker,
                                                                const FileVersion& version);
// Searches `bytes` for a valid record under `marker` and returns the first one found.
bool FindVersionRecord(const unsigned char* bytes, size_t size, const VersionMarker& marker, FileVersion& version);
// The marker of the records the build embeds in this project's Linux modules.
VersionMarker ModuleVersionMarker();

}  // namespace plat
