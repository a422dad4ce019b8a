#pragma once
// The file-system seam for the driver's files: the system and temporary directories, and the
// few file operations the driver staging needs. Paths are UTF-16. Every operation returns 0
// or a system error code.
#include <cstdint>
#include <string>

#include "platform/Host.h"

namespace plat {

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    // The system directory, without a trailing separator.
    virtual std::u16string SystemDirectory() = 0;
    // The temporary directory as the system gives it (with a trailing separator on Windows).
    virtual std::u16string TempDirectory() = 0;
    // Whether `path` exists and whether it is a directory.
    virtual uint32_t GetAttributes(const std::u16string& path, bool& isDirectory) = 0;
    // Opens the existing file for reading without sharing and closes it again.
    virtual uint32_t ProbeRead(const std::u16string& path) = 0;
    // Creates (or truncates) the file and writes `size` bytes; a failed write may leave the
    // file behind.
    virtual uint32_t WriteNewFile(const std::u16string& path, const void* data, uint32_t size) = 0;
    // Copies `from` over `to`, replacing it.
    virtual uint32_t CopyOver(const std::u16string& from, const std::u16string& to) = 0;
    virtual uint32_t Remove(const std::u16string& path) = 0;
    // The fixed file version of the file's version resource; false when it has none.
    virtual bool ReadFileVersion(const std::u16string& path, FileVersion& version) = 0;
};

// The seam in use: the installed one, else this platform's real one.
IFileSystem& FileSystem();
void SetFileSystem(IFileSystem* fs);
IFileSystem& RealFileSystem();

}  // namespace plat
