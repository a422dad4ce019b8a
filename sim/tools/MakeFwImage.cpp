// make-fw-image <version, hex> <size in bytes> <output file>: writes a firmware image for the
// simulated hub (code-like filler with the version word at the image's version places).
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "sim/hub/FirmwareImage.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-fw-image <version, hex, e.g. 0110> <size in bytes> <output file>\n");
        return 2;
    }
    const unsigned long version = std::strtoul(argv[1], nullptr, 16);
    const unsigned long size = std::strtoul(argv[2], nullptr, 0);
    if (version > 0xFFFF || size == 0 || size > 16ul * 1024 * 1024) {
        std::fprintf(stderr, "make-fw-image: version must be at most FFFF, size 1 byte to 16 MiB\n");
        return 2;
    }
    auto image = sim::MakeFirmwareImage(static_cast<uint16_t>(version), static_cast<uint32_t>(size));
    image.resize(size);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "make-fw-image: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
