#include "sim/machine/SimDriverImage.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// 16-byte marker, then the two version words and their complements, little-endian.
constexpr char kMarker[16] = {'V', 'X', 'S', '-', 'S', 'I', 'M', '-', 'D', 'R', 'I', 'V', 'E', 'R', '!', '\0'};
constexpr size_t kRecordSize = 32;
constexpr size_t kRecordOffset = 0x200;  // where a version resource might sit in a small file

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

std::vector<uint8_t> MakeDriverImage(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision, size_t size) {
    std::vector<uint8_t> image(std::max(size, kRecordSize));
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    image[0] = 'M';
    image[1] = 'Z';
    const size_t at = image.size() >= kRecordOffset + kRecordSize ? kRecordOffset : 0;
    const uint32_t ms = static_cast<uint32_t>(major) << 16 | minor;
    const uint32_t ls = static_cast<uint32_t>(build) << 16 | revision;
    std::memcpy(image.data() + at, kMarker, sizeof kMarker);
    Put32(image.data() + at + 16, ms);
    Put32(image.data() + at + 20, ls);
    Put32(image.data() + at + 24, ~ms);
    Put32(image.data() + at + 28, ~ls);
    return image;
}

bool ReadDriverImageVersion(const std::vector<uint8_t>& image, plat::FileVersion& version) {
    for (size_t at = 0; image.size() >= kRecordSize && at <= image.size() - kRecordSize; ++at) {
        const uint8_t* p = image.data() + at;
        if (std::memcmp(p, kMarker, sizeof kMarker) != 0) continue;
        uint32_t ms = Get32(p + 16), ls = Get32(p + 20);
        if (Get32(p + 24) != ~ms || Get32(p + 28) != ~ls) continue;
        version.dwFileVersionMS = ms;
        version.dwFileVersionLS = ls;
        return true;
    }
    return false;
}

}  // namespace sim
