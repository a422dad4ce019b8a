#pragma once
// Synthetic driver images for the simulated machine: bytes that stand for a signed kernel
// driver file and carry a version record, which the simulated file system reads as the
// file's version resource.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Host.h"

namespace sim {

// The size of the real x64 proxy driver image.
constexpr size_t kDriverImageSize = 35864;

// An image of `size` bytes (at least the record's 32) with the file version
// major.minor.build.revision.
std::vector<uint8_t> MakeDriverImage(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision,
                                     size_t size = kDriverImageSize);
// The file version of an image made by MakeDriverImage; false when it carries none.
bool ReadDriverImageVersion(const std::vector<uint8_t>& image, plat::FileVersion& version);

}  // namespace sim
