/*
 * Parses, writes and strips the signed file list held in configuration text. The list is a count
 * line under kCountKey and one line per file under kFileKey: 64 lowercase hex digits of SHA-256, a
 * space, then a "/"-separated relative path. Parse fills the path-to-digest map and marks the list
 * present only when the count matches. Render writes that format from a map, and WithoutList drops
 * those lines and keeps the rest byte for byte. Name checks follow the platform's rule on letter
 * case.
 */
#include "installer/core/PackageFileList.h"

#include <cctype>
#include <string>
#include <vector>

#include "installer/core/ConfigLines.h"
#include "platform/Directory.h"

namespace {

using configtext::BomLength;
using configtext::Lines;

// The text before the first '='; a line without '=' gets an empty key.
std::string KeyOf(const std::string& line) {
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

bool ParseHex(const std::string& text, Sha256Digest& digest) {
    // Exactly 64 digits and only lowercase a to f, so uppercase hex is rejected.
    if (text.size() != 64) return false;
    for (size_t i = 0; i < 32; ++i) {
        int value = 0;
        for (size_t k = 0; k < 2; ++k) {
            char c = text[2 * i + k];
            int nibble = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (nibble < 0) return false;
            // Two digits make one byte: "a3" gives 10 × 16 + 3 = 163.
            value = value * 16 + nibble;
        }
        digest[i] = static_cast<uint8_t>(value);
    }
    return true;
}

}  // namespace

bool CPackageFileList::NameIs(const std::string& name, const char* expected) {
    // Exact comparison where file names keep letter case; otherwise ASCII letters compare without
    // it.
    if (!plat::FileNamesIgnoreCase()) return name == expected;
    const size_t size = std::char_traits<char>::length(expected);
    if (name.size() != size) return false;
    for (size_t i = 0; i < size; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(expected[i])))
            return false;
    return true;
}

bool CPackageFileList::IsUnlistedName(const std::string& name) {
    return NameIs(name, "Updeck.sig") || NameIs(name, "info.txt") || NameIs(name, "hub.state");
}

// Accepts "sub/a.dll"; rejects "", "/a.dll", "sub//a.dll", "sub/../a.dll", any control character
// and any backslash.
bool CPackageFileList::IsListablePath(const std::string& path) {
    if (path.empty()) return false;
    size_t begin = 0;
    for (;;) {
        size_t end = path.find('/', begin);
        std::string part = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (part.empty() || part == "." || part == "..") return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || c == '\\') return false;
        if (end == std::string::npos) return true;
        begin = end + 1;
    }
}

bool CPackageFileList::Parse(const std::string& configBytes, std::string& error) {
    // Reset first, so a failed parse leaves no list and the present flag false.
    m_bPresent = false;
    m_files.clear();
    error.clear();
    std::string count;
    bool counted = false;
    for (const std::string& line : Lines(configBytes)) {
        const std::string key = KeyOf(line);
        // The value is everything after the first '='; a line without '=' yields the whole line,
        // but its empty key is not used.
        const std::string value = line.substr(key.size() + (line.find('=') == std::string::npos ? 0 : 1));
        if (key == kCountKey) {
            if (counted) {
                error = "the file count is given twice";
                return false;
            }
            counted = true;
            count = value;
        } else if (key == kFileKey) {
            Sha256Digest digest{};
            // At least 66 characters: 64 digits, the space and a path of one character or more.
            if (value.size() < 66 || value[64] != ' ' || !ParseHex(value.substr(0, 64), digest)) {
                error = "a file line has no valid SHA-256: " + value;
                return false;
            }
            const std::string path = value.substr(65);
            if (!IsListablePath(path)) {
                error = "a listed path is not a plain relative path: " + path;
                return false;
            }
            // A path listed twice fails the parse instead of keeping one digest.
            if (!m_files.emplace(path, digest).second) {
                error = path + " is listed twice";
                return false;
            }
        }
    }
    // No count and no file lines is a valid text without a list: true, with the present flag left
    // false.
    if (!counted) {
        if (!m_files.empty()) {
            error = "file lines without a file count";
            m_files.clear();
            return false;
        }
        return true;
    }
    // At most nine digits, so std::stoul cannot overflow; leading zeros pass, so "007" matches
    // seven files.
    bool digits = !count.empty() && count.size() <= 9;
    for (char c : count) digits = digits && c >= '0' && c <= '9';
    if (!digits || std::stoul(count) != m_files.size()) {
        error = "the file count " + count + " does not match the " + std::to_string(m_files.size()) + " listed files";
        m_files.clear();
        return false;
    }
    m_bPresent = true;
    return true;
}

const Sha256Digest* CPackageFileList::Find(const std::string& relativePath) const {
    auto it = m_files.find(relativePath);
    return it == m_files.end() ? nullptr : &it->second;
}

std::string CPackageFileList::WithoutList(const std::string& configBytes) {
    // The byte-order mark stays where it was, also when the line it starts is dropped.
    std::string out = configBytes.substr(0, BomLength(configBytes));
    size_t begin = out.size();
    while (begin < configBytes.size()) {
        size_t end = configBytes.find('\n', begin);
        size_t next = end == std::string::npos ? configBytes.size() : end + 1;
        std::string line = configBytes.substr(begin, (end == std::string::npos ? configBytes.size() : end) - begin);
        // The '\r' is dropped only to find the key; a kept line is copied with its original
        // ending.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string key = KeyOf(line);
        if (key != kCountKey && key != kFileKey) out += configBytes.substr(begin, next - begin);
        begin = next;
    }
    return out;
}

std::string CPackageFileList::Hex(const Sha256Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::string CPackageFileList::Render(const std::map<std::string, Sha256Digest>& files, const std::string& lineEnd) {
    // Files come out in the map's sorted path order, with the count line first.
    std::string out = std::string(kCountKey) + "=" + std::to_string(files.size()) + lineEnd;
    for (const auto& [path, digest] : files) out += std::string(kFileKey) + "=" + Hex(digest) + " " + path + lineEnd;
    return out;
}
