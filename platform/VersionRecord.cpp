#include "platform/VersionRecord.h"

#include <cstring>

namespace plat {
namespace {

// The module marker is kept here with every byte inverted, so that the reader itself never
// contains the plain marker and is not mistaken for a record.
constexpr unsigned char kInvertedModuleMarker[16] = {
    static_cast<unsigned char>(~'U'), static_cast<unsigned char>(~'P'), static_cast<unsigned char>(~'D'),
    static_cast<unsigned char>(~'E'), static_cast<unsigned char>(~'C'), static_cast<unsigned char>(~'K'),
    static_cast<unsigned char>(~'-'), static_cast<unsigned char>(~'V'), static_cast<unsigned char>(~'E'),
    static_cast<unsigned char>(~'R'), static_cast<unsigned char>(~'S'), static_cast<unsigned char>(~'I'),
    static_cast<unsigned char>(~'O'), static_cast<unsigned char>(~'N'), static_cast<unsigned char>(~'!'),
    static_cast<unsigned char>(~'\0')};

uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

VersionMarker ModuleVersionMarker() {
    VersionMarker marker;
    for (size_t i = 0; i < marker.size(); ++i) marker[i] = static_cast<unsigned char>(~kInvertedModuleMarker[i]);
    return marker;
}

std::array<unsigned char, kVersionRecordSize> MakeVersionRecord(const VersionMarker& marker,
                                                                const FileVersion& version) {
    std::array<unsigned char, kVersionRecordSize> record{};
    std::memcpy(record.data(), marker.data(), marker.size());
    PutLe32(record.data() + 16, version.dwFileVersionMS);
    PutLe32(record.data() + 20, version.dwFileVersionLS);
    PutLe32(record.data() + 24, ~version.dwFileVersionMS);
    PutLe32(record.data() + 28, ~version.dwFileVersionLS);
    return record;
}

bool FindVersionRecord(const unsigned char* bytes, size_t size, const VersionMarker& marker, FileVersion& version) {
    if (size < kVersionRecordSize) return false;
    const unsigned char* end = bytes + size - kVersionRecordSize + 1;
    for (const unsigned char* p = bytes; p < end; ++p) {
        p = static_cast<const unsigned char*>(std::memchr(p, marker[0], static_cast<size_t>(end - p)));
        if (p == nullptr) return false;
        if (std::memcmp(p, marker.data(), marker.size()) != 0) continue;
        const uint32_t ms = Le32(p + 16), ls = Le32(p + 20);
        if (Le32(p + 24) != ~ms || Le32(p + 28) != ~ls) continue;
        version.dwFileVersionMS = ms;
        version.dwFileVersionLS = ls;
        return true;
    }
    return false;
}

}  // namespace plat
