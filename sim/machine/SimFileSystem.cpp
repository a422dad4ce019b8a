#include "sim/machine/SimFileSystem.h"

#include "platform/Handle.h"
#include "sim/machine/SimDriverImage.h"

namespace sim {
namespace {
constexpr uint32_t kSharingViolation = 32;
}

std::u16string SimFileSystem::Normalize(const std::u16string& path) {
    std::u16string out;
    for (char16_t c : path) {
        if (c == u'/') c = u'\\';
        if (c == u'\\' && !out.empty() && out.back() == u'\\') continue;
        out.push_back((c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c);
    }
    if (out.size() > 3 && out.back() == u'\\') out.pop_back();
    return out;
}

void SimFileSystem::PutFile(const std::u16string& path, std::vector<uint8_t> bytes) {
    m_files[Normalize(path)] = std::move(bytes);
}

void SimFileSystem::PutDirectory(const std::u16string& path) { m_directories.insert(Normalize(path)); }

bool SimFileSystem::Exists(const std::u16string& path) const { return m_files.count(Normalize(path)) != 0; }

std::vector<uint8_t> SimFileSystem::File(const std::u16string& path) const {
    auto it = m_files.find(Normalize(path));
    return it == m_files.end() ? std::vector<uint8_t>{} : it->second;
}

void SimFileSystem::SetLocked(const std::u16string& path, bool locked) {
    if (locked)
        m_locked.insert(Normalize(path));
    else
        m_locked.erase(Normalize(path));
}

int SimFileSystem::Writes(const std::u16string& path) const {
    auto it = m_writes.find(Normalize(path));
    return it == m_writes.end() ? 0 : it->second;
}

uint32_t SimFileSystem::GetAttributes(const std::u16string& path, bool& isDirectory) {
    const std::u16string key = Normalize(path);
    isDirectory = m_directories.count(key) != 0;
    if (isDirectory || m_files.count(key)) return 0;
    return plat::err::kFileNotFound;
}

uint32_t SimFileSystem::ProbeRead(const std::u16string& path) {
    const std::u16string key = Normalize(path);
    if (m_directories.count(key)) return plat::err::kAccessDenied;
    if (!m_files.count(key)) return plat::err::kFileNotFound;
    return m_locked.count(key) ? kSharingViolation : 0;
}

uint32_t SimFileSystem::WriteNewFile(const std::u16string& path, const void* data, uint32_t size) {
    const std::u16string key = Normalize(path);
    if (m_directories.count(key)) return plat::err::kAccessDenied;
    if (m_locked.count(key)) return kSharingViolation;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (m_writeError) {
        // The file was created; the write stopped half way (a full disk).
        m_files[key].assign(bytes, bytes + size / 2);
        return m_writeError;
    }
    m_files[key].assign(bytes, bytes + size);
    ++m_writes[key];
    return 0;
}

uint32_t SimFileSystem::CopyOver(const std::u16string& from, const std::u16string& to) {
    const std::u16string source = Normalize(from), target = Normalize(to);
    auto it = m_files.find(source);
    if (it == m_files.end()) return plat::err::kFileNotFound;
    if (m_writeError) return m_writeError;
    if (m_directories.count(target)) return plat::err::kAccessDenied;
    if (m_locked.count(target)) return kSharingViolation;
    if (source == target) return kSharingViolation;  // the system refuses to copy a file onto itself
    m_files[target] = it->second;
    ++m_writes[target];
    return 0;
}

uint32_t SimFileSystem::Remove(const std::u16string& path) {
    const std::u16string key = Normalize(path);
    if (!m_files.count(key)) return plat::err::kFileNotFound;
    if (m_locked.count(key)) return plat::err::kAccessDenied;
    m_files.erase(key);
    return 0;
}

bool SimFileSystem::ReadFileVersion(const std::u16string& path, plat::FileVersion& version) {
    auto it = m_files.find(Normalize(path));
    return it != m_files.end() && ReadDriverImageVersion(it->second, version);
}

}  // namespace sim
