#include "platform/PackageFile.h"

#include <algorithm>

namespace plat {

uint32_t ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& bytes) {
    bytes.clear();
    ReadOnlyFile file;
    if (uint32_t error = file.Open(path)) return error;
    if (file.Size() > maxBytes) return kErrorFileTooLarge;
    // The size is only what Open saw: a file that grows meanwhile is still read no further
    // than the limit.
    std::string out(static_cast<size_t>(file.Size()), '\0');
    size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (out.size() >= maxBytes) {
                char probe;
                size_t got = 0;
                if (uint32_t error = file.Read(&probe, 1, got)) return error;
                if (got != 0) return kErrorFileTooLarge;
                break;
            }
            out.resize(static_cast<size_t>(std::min<uint64_t>(maxBytes, out.size() + 4096)));
        }
        size_t got = 0;
        if (uint32_t error = file.Read(&out[have], out.size() - have, got)) return error;
        if (got == 0) break;
        have += got;
    }
    out.resize(have);
    bytes.swap(out);
    return 0;
}

}  // namespace plat
