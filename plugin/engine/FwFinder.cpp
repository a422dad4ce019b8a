#include "plugin/engine/FwFinder.h"

#include <cstdio>
#include <new>

#include "common/Msg.h"

namespace {

// Reads every byte of the file; a file that does not open reads as empty. A read error
// ends the image where it happened, so the caller sees no more than was read.
// A file too large to hold in memory also reads as empty.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t chunk[65536];
    size_t got;
    try {
        while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    } catch (const std::bad_alloc&) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    std::fclose(f);
    return bytes;
}

uint16_t WordAt(const std::vector<uint8_t>& image, uint32_t offset) {
    return static_cast<uint16_t>(image[offset] << 8 | image[offset + 1]);
}

}  // namespace

bool CHubFwFinder::LoadFwbin2Buf(std::vector<uint8_t>& buf) {
    static const char* const kPlace = "CHubFwFinder::LoadFwbin2Buf";
    CMsg* msg = CMsg::GetInstance();
    std::vector<uint8_t> bytes = ReadWholeFile(m_strPath);
    msg->Print(kLevelDetail, kPlace, "Current fw path is %s.\n", m_strPath.c_str());
    if (bytes.empty()) {
        msg->Print(kLevelFlow, kPlace, "load fw to buf return failed.\n");
        return false;
    }
    buf = std::move(bytes);
    msg->Print(kLevelDetail, kPlace, "load fw to buf return success.\n");
    return true;
}

bool GetImageVersion(const std::vector<uint8_t>& image, int kernelFlag, uint16_t* version) {
    using namespace fwimage;
    if (version == nullptr) return false;
    uint32_t at;
    if (kernelFlag != 0) {
        at = kKernelVersion;
    } else {
        if (image.size() < kSelector + 2) return false;
        uint16_t selector = WordAt(image, kSelector);
        at = selector == kSelector6551 ? kVersion6551 : selector == kSelector6560 ? kVersion6560 : kVersionOther;
    }
    if (image.size() < at + 2) return false;
    *version = WordAt(image, at);
    return true;
}
