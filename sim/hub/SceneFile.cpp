#include "sim/hub/SceneFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace sim {
namespace fs = std::filesystem;
namespace {

const char* KindText(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return "a folder";
        case fs::file_type::symlink: return "a link";
        case fs::file_type::fifo: return "a FIFO";
        case fs::file_type::block:
        case fs::file_type::character: return "a device";
        case fs::file_type::socket: return "a socket";
        default: return "not a regular file";
    }
}

}  // namespace

static bool ReadSceneFileOrThrow(const std::string& path, uint64_t maxBytes, bool followLink, std::string& bytes,
                          std::string& reason) {
    bytes.clear();
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    fs::file_status st = followLink ? fs::status(p, ec) : fs::symlink_status(p, ec);
    if (ec || !fs::exists(st)) {
        reason = "missing";
        return false;
    }
    if (!fs::is_regular_file(st)) {
        reason = KindText(st.type());
        return false;
    }
    uintmax_t size = fs::file_size(p, ec);
    if (ec) {
        reason = "unreadable";
        return false;
    }
    if (size > maxBytes) {
        reason = "too large";
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        reason = "cannot be opened";
        return false;
    }
    // Read no more than the limit, whatever the file became since it was looked at.
    bytes.resize(static_cast<size_t>(maxBytes < size + 1 ? maxBytes : size + 1));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (in.bad() || bytes.size() > size) {
        bytes.clear();
        reason = "changed while it was read";
        return false;
    }
    return true;
}

static bool WritableSceneFileOrThrow(const std::string& path, std::string& reason) {
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    fs::file_status st = fs::symlink_status(p, ec);
    if (ec && st.type() != fs::file_type::not_found) {
        reason = "cannot be examined";
        return false;
    }
    if (!fs::exists(st)) return true;
    if (!fs::is_regular_file(st)) {
        reason = KindText(st.type());
        return false;
    }
    if (fs::hard_link_count(p, ec) != 1 || ec) {
        reason = "a file with more than one name";
        return false;
    }
    return true;
}

static bool WriteSceneFileOrThrow(const std::string& path, const std::string& bytes, std::string& reason) {
    if (!WritableSceneFileOrThrow(path, reason)) return false;
    const fs::path target = fs::u8path(path);
    fs::path temp = target;
    temp += ".new";
    std::error_code ec;
    // A leftover of that name (also a link: the link itself goes) is removed first.
    fs::file_status st = fs::symlink_status(temp, ec);
    if (fs::exists(st) && (fs::is_directory(st) || !fs::remove(temp, ec))) {
        reason = "its temporary file cannot be replaced";
        return false;
    }
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            reason = "cannot be written";
            return false;
        }
    }
    fs::rename(temp, target, ec);
    if (ec && WritableSceneFileOrThrow(path, reason)) {
        // Where a rename does not replace an existing file, the old regular file goes first.
        ec.clear();
        fs::remove(target, ec);
        if (!ec) fs::rename(temp, target, ec);
    }
    if (ec) {
        fs::remove(temp, ec);
        reason = "cannot be replaced";
        return false;
    }
    return true;
}

// The path conversions and allocations above may throw; no exception leaves these helpers.
bool ReadSceneFile(const std::string& path, uint64_t maxBytes, bool followLink, std::string& bytes,
                   std::string& reason) {
    try {
        return ReadSceneFileOrThrow(path, maxBytes, followLink, bytes, reason);
    } catch (...) {
        bytes.clear();
        reason = "an unusable path";
        return false;
    }
}

bool WritableSceneFile(const std::string& path, std::string& reason) {
    try {
        return WritableSceneFileOrThrow(path, reason);
    } catch (...) {
        reason = "an unusable path";
        return false;
    }
}

bool WriteSceneFile(const std::string& path, const std::string& bytes, std::string& reason) {
    try {
        return WriteSceneFileOrThrow(path, bytes, reason);
    } catch (...) {
        reason = "an unusable path";
        return false;
    }
}

}  // namespace sim
