#pragma once
// The version record that the build embeds in every Linux module, standing in for the
// Windows version resource: a 16-byte marker followed by the two 32-bit version words
// (little-endian) and their bitwise complements as a check.
#include <cstddef>
#include <cstdint>

#include "platform/Host.h"

namespace plat {

constexpr size_t kVersionRecordSize = 32;

// Searches `bytes` for a valid record and returns the first one found.
bool FindVersionRecord(const unsigned char* bytes, size_t size, FileVersion& version);

}  // namespace plat
