#include "sim/hub/FirmwareImage.h"

namespace sim {
namespace {
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void PutWord(std::vector<uint8_t>& image, uint32_t at, uint16_t value) {
    image[at] = static_cast<uint8_t>(value >> 8);
    image[at + 1] = static_cast<uint8_t>(value & 0xFF);
}
}  // namespace

bool ReadImageVersion(const uint8_t* image, size_t size, bool kernelFlag, uint16_t& version) {
    if (kernelFlag) {
        if (size < kImageKernelVersionAt + 2) return false;
        version = Word(image + kImageKernelVersionAt);
        return true;
    }
    if (size < kImageSelectorAt + 2) return false;
    uint16_t selector = Word(image + kImageSelectorAt);
    uint32_t at = selector == 0x6551 ? kImageVersionAt6551 : selector == 0x6560 ? kImageVersionAt6560 : kImageVersionAt;
    if (size < at + 2) return false;
    version = Word(image + at);
    return true;
}

bool ReadImageLength(const uint8_t* image, size_t size, uint32_t& length) {
    if (size < kImageLengthAt + 4) return false;
    const uint8_t* p = image + kImageLengthAt;
    length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    return true;
}

std::vector<uint8_t> MakeFirmwareImage(uint16_t version, uint32_t size, uint16_t selector) {
    if (size < 0x8000) size = 0x8000;
    std::vector<uint8_t> image(size);
    // Code-like filler: every byte value occurs, no long runs of 0xFF.
    for (uint32_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>((i * 167u + (i >> 8) * 13u + 0x5A) & 0xFF);
    PutWord(image, kImageSelectorAt, selector);
    PutWord(image, kImageKernelVersionAt, version);
    PutWord(image, kImageVersionAt, version);
    if (selector == 0x6551) PutWord(image, kImageVersionAt6551, version);
    if (selector == 0x6560) PutWord(image, kImageVersionAt6560, version);
    for (uint32_t i = 0; i < 4; ++i) image[kImageLengthAt + i] = static_cast<uint8_t>(size >> (8 * i));
    return image;
}

}  // namespace sim
