#pragma once
// Where a hub firmware image keeps its version, as the hub's boot code and the plug-in read
// it, and a maker of small synthetic images for tests and scenes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// Offsets of the version fields (two bytes each, first byte high).
constexpr uint32_t kImageKernelVersionAt = 0x7EF9;  // used when the kernel-version flag is set
constexpr uint32_t kImageSelectorAt = 0x7EFB;       // chooses the field below otherwise
constexpr uint32_t kImageVersionAt6551 = 0x7F52;    // selector 0x6551
constexpr uint32_t kImageVersionAt = 0x7F5E;        // every other selector
constexpr uint32_t kImageVersionAt6560 = 0x7F6E;    // selector 0x6560
// The image's own length in bytes (four bytes, lowest first), right after the version block.
// The boot code and the self-check take an image as whole only when it was written up to
// this length.
constexpr uint32_t kImageLengthAt = kImageVersionAt6560 + 2;
// The smallest image the boot code can start: one that holds its length field.
constexpr uint32_t kImageMinimumSize = kImageLengthAt + 4;

// Reads the version of an image; false when the image is too short for the bytes it needs.
bool ReadImageVersion(const uint8_t* image, size_t size, bool kernelFlag, uint16_t& version);
// Reads the image's length field; false when the image is too short to hold it.
bool ReadImageLength(const uint8_t* image, size_t size, uint32_t& length);

// A deterministic, non-blank image of `size` bytes (at least 0x8000) whose version fields
// (the default location and the kernel location) hold `version` and whose length field holds
// `size`; `selector` goes to 0x7EFB, and when it is 0x6551 or 0x6560 the version is also
// written where that selector points.
std::vector<uint8_t> MakeFirmwareImage(uint16_t version, uint32_t size = 0x8000, uint16_t selector = 0);

}  // namespace sim
