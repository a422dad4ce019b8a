#include "sim/machine/SimDriverImage.h"

#include <algorithm>
#include <cstring>

#include "platform/VersionRecord.h"

namespace sim {
namespace {

constexpr plat::VersionMarker kMarker = {'V', 'X', 'S', '-', 'S', 'I', 'M', '-', 'D', 'R', 'I', 'V', 'E', 'R', '!', '\0'};
constexpr size_t kRecordOffset = 0x200;  // where a version resource might sit in a small file

}  // namespace

std::vector<uint8_t> MakeDriverImage(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision, size_t size) {
    std::vector<uint8_t> image(std::max(size, plat::kVersionRecordSize));
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    image[0] = 'M';
    image[1] = 'Z';
    const size_t at = image.size() >= kRecordOffset + plat::kVersionRecordSize ? kRecordOffset : 0;
    const plat::FileVersion version{static_cast<uint32_t>(major) << 16 | minor,
                                    static_cast<uint32_t>(build) << 16 | revision};
    const auto record = plat::MakeVersionRecord(kMarker, version);
    std::memcpy(image.data() + at, record.data(), record.size());
    return image;
}

bool ReadDriverImageVersion(const std::vector<uint8_t>& image, plat::FileVersion& version) {
    return plat::FindVersionRecord(image.data(), image.size(), kMarker, version);
}

}  // namespace sim
