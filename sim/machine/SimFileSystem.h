#pragma once
// The simulated machine's file system for the driver's files: the system directory, the
// temporary directory and the root of drive C:. Paths compare case-insensitively and repeated
// separators count as one; a file's version is the record of a synthetic driver image in it.
// Files can be locked (a loaded driver's image): copying over or deleting them fails.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace sim {

class SimFileSystem final : public plat::IFileSystem {
public:
    static constexpr char16_t kSystemDirectory[] = u"C:\\Windows\\System32";
    static constexpr char16_t kTempDirectory[] = u"C:\\Users\\User\\AppData\\Local\\Temp\\";

    // Scene and inspection.
    void PutFile(const std::u16string& path, std::vector<uint8_t> bytes);
    void PutDirectory(const std::u16string& path);
    bool Exists(const std::u16string& path) const;
    // The file's bytes (empty when there is none).
    std::vector<uint8_t> File(const std::u16string& path) const;
    void SetLocked(const std::u16string& path, bool locked);
    // Number of successful writes and copies to `path` so far.
    int Writes(const std::u16string& path) const;
    // Makes every write and copy fail with this error (0: none). A failed write leaves the file
    // created and half written, as a write that stops on a full disk does.
    void FailWrites(uint32_t error) { m_writeError = error; }

    // plat::IFileSystem
    std::u16string SystemDirectory() override { return kSystemDirectory; }
    std::u16string TempDirectory() override { return kTempDirectory; }
    uint32_t GetAttributes(const std::u16string& path, bool& isDirectory) override;
    uint32_t ProbeRead(const std::u16string& path) override;
    uint32_t WriteNewFile(const std::u16string& path, const void* data, uint32_t size) override;
    uint32_t CopyOver(const std::u16string& from, const std::u16string& to) override;
    uint32_t Remove(const std::u16string& path) override;
    bool ReadFileVersion(const std::u16string& path, plat::FileVersion& version) override;

    static std::u16string Normalize(const std::u16string& path);

private:
    std::map<std::u16string, std::vector<uint8_t>> m_files;  // by normalized path
    std::set<std::u16string> m_directories;
    std::set<std::u16string> m_locked;
    std::map<std::u16string, int> m_writes;
    uint32_t m_writeError = 0;
};

}  // namespace sim
