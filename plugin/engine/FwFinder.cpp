#include "plugin/engine/FwFinder.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "common/Msg.h"
#include "plugin/api/PluginPath.h"

namespace {

// Reads the regular file at `path` when it holds 1 to `maxSize` bytes; anything else (a
// missing file, a folder, a device, a pipe, a larger file, a read error, a file that changes
// size while it is read, too little memory) reads as empty.
std::vector<uint8_t> ReadBoundedFile(const std::string& path, uint64_t maxSize) {
    std::vector<uint8_t> bytes;
    std::filesystem::path file;
    std::error_code ec;
    if (!pluginpath::ToFsPath(path, file) || !std::filesystem::is_regular_file(file, ec)) return bytes;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size == 0 || size > maxSize) return bytes;
    std::ifstream in(file, std::ios::binary);
    if (!in) return bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::exception&) {
        return {};
    }
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // The whole file and nothing more: a file that shrank or grew meanwhile is refused.
    if (static_cast<uintmax_t>(in.gcount()) != size || in.peek() != std::char_traits<char>::eof()) return {};
    return bytes;
}

uint16_t WordAt(const std::vector<uint8_t>& image, uint32_t offset) {
    return static_cast<uint16_t>(image[offset] << 8 | image[offset + 1]);
}

}  // namespace

bool CHubFwFinder::LoadFwbin2Buf(std::vector<uint8_t>& buf) {
    static const char* const kPlace = "CHubFwFinder::LoadFwbin2Buf";
    CMsg* msg = CMsg::GetInstance();
    std::vector<uint8_t> bytes = ReadBoundedFile(m_strPath, m_nMaxSize);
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
