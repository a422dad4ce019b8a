#pragma once
// The host seam: what a module learns about itself and its files from the operating system.
// Paths and texts are 8-bit strings in the system's ANSI code page (UTF-8 on Linux).
#include <cstdint>
#include <string>

#include "platform/Text.h"

namespace plat {

// A calendar date and time (month 1-12, day 1-31).
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// File times are counted in 100 ns ticks since 1601-01-01 00:00 UTC on every platform.
using FileTime = uint64_t;

// The fixed part of a file's version information: two 32-bit words, major.minor in the
// first, build.revision in the second (each as high.low 16-bit halves).
struct FileVersion {
    uint32_t dwFileVersionMS = 0;
    uint32_t dwFileVersionLS = 0;
};

class IHost {
public:
    virtual ~IHost() = default;
    // Full path of the module (shared library or program) that contains this code, not of
    // the program that loaded it. Empty when the system cannot tell.
    virtual std::string ModulePath() = 0;
    // Finds `path` with a file search and reads its last-write time. Returns 0, or the
    // system error code of the failed search.
    virtual uint32_t FindFileLastWrite(const std::string& path, FileTime& lastWrite) = 0;
    // Reads the version record of a module file (the version resource on Windows, the record
    // the build embeds on Linux). False when the file has none or cannot be read.
    virtual bool ReadFileVersion(const std::string& path, FileVersion& version) = 0;
    // The current local time (calendar time in the local time zone).
    virtual DateTime LocalNow() = 0;
    // The system's last error code of the calling thread (0 where the platform has none).
    virtual uint32_t LastError() = 0;

    // The same three file questions with UTF-16 paths, for paths the ANSI code page cannot
    // hold: Windows answers them with its wide-character calls. The defaults go through the
    // ANSI forms above (lossless where the code page is UTF-8, as on Linux).
    virtual std::u16string ModulePathW() { return AnsiToUtf16(ModulePath()); }
    virtual uint32_t FindFileLastWriteW(const std::u16string& path, FileTime& lastWrite) {
        return FindFileLastWrite(Utf16ToAnsi(path), lastWrite);
    }
    virtual bool ReadFileVersionW(const std::u16string& path, FileVersion& version) {
        return ReadFileVersion(Utf16ToAnsi(path), version);
    }
    // Where the system takes `path` (UTF-16): the absolute path of the file or folder it
    // reaches once every link, junction and other reparse point on the way is followed. False
    // when `path` does not exist or cannot be resolved. The default asks std::filesystem,
    // which sees links only where the C library reports them (POSIX systems); Windows asks the
    // opened file itself.
    virtual bool FinalPathW(const std::u16string& path, std::u16string& out);
};

// The host in use: the one installed with SetHost, else the real one of this platform.
IHost& Host();
// Installs `host` (nullptr restores the real one). The caller keeps ownership.
void SetHost(IHost* host);
IHost& RealHost();

// The path separator of this platform ('\\' on Windows, '/' elsewhere).
char PathSeparator();
// The file name suffix of loadable libraries (".dll" on Windows, ".so" elsewhere).
const char* LibrarySuffix();

}  // namespace plat

namespace plat {
// Converts a file time to a UTC calendar date and time. False for times the system cannot
// represent (the top bit set, as on Windows).
bool FileTimeToDateTime(FileTime ticks, DateTime& out);
}  // namespace plat
