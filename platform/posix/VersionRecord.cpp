#include "platform/posix/VersionRecord.h"

#include <cstring>

namespace plat {
namespace {

// The marker is kept in this file with every byte inverted, so that the reader itself never
// contains the plain marker and is not mistaken for a record.
constexpr unsigned char kInvertedMarker[16] = {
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

}  // namespace

bool FindVersionRecord(const unsigned char* bytes, size_t size, FileVersion& version) {
    unsigned char marker[16];
    for (size_t i = 0; i < sizeof marker; ++i) marker[i] = static_cast<unsigned char>(~kInvertedMarker[i]);
    if (size < kVersionRecordSize) return false;
    const unsigned char* end = bytes + size - kVersionRecordSize + 1;
    for (const unsigned char* p0 = bytes; p0 < end; ++p0) {
        p0 = static_cast<const unsigned char*>(std::memchr(p0, marker[0], static_cast<size_t>(end - p0)));
        if (p0 == nullptr) return false;
        const size_t at = static_cast<size_t>(p0 - bytes);
        if (std::memcmp(bytes + at, marker, sizeof marker) != 0) continue;
        const unsigned char* p = bytes + at + sizeof marker;
        uint32_t ms = Le32(p), ls = Le32(p + 4);
        if (Le32(p + 8) != ~ms || Le32(p + 12) != ~ls) continue;
        version.dwFileVersionMS = ms;
        version.dwFileVersionLS = ls;
        return true;
    }
    return false;
}

}  // namespace plat
