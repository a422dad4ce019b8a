#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "platform/Host.h"
#include "platform/VersionRecord.h"

namespace plat {
namespace {

constexpr uint64_t kUnixEpochIn1601Seconds = 11644473600ull;

std::string ProgramPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool SameFile(const char* a, const char* b) {
    struct stat sa {}, sb {};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The full path of the file that holds this code. dladdr reports the name the loader was
// given, relative when the host loaded the library by a relative path; it is made absolute
// against the current directory of that moment (its folder with every link resolved, its own
// name kept). The main program is asked of /proc, since its name may have come from a PATH
// search.
std::string FindModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RealHost), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    if (path.empty() || SameFile(path.c_str(), "/proc/self/exe")) return ProgramPath();
    if (path[0] == '/') return path;
    const size_t cut = path.find_last_of('/');
    const std::string dir = cut == std::string::npos ? "." : path.substr(0, cut);
    char* real = realpath(dir.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string absolute = std::string(real) + "/" + path.substr(cut == std::string::npos ? 0 : cut + 1);
    std::free(real);
    return absolute;
}

// Taken while the module is being loaded, before its host can change the current directory.
const std::string g_modulePathAtLoad = FindModulePath();

class PosixHost final : public IHost {
public:
    std::string ModulePath() override { return g_modulePathAtLoad.empty() ? FindModulePath() : g_modulePathAtLoad; }

    uint32_t FindFileLastWrite(const std::string& path, FileTime& lastWrite) override {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return static_cast<uint32_t>(errno);
        lastWrite = (static_cast<uint64_t>(st.st_mtim.tv_sec) + kUnixEpochIn1601Seconds) * 10000000ull +
                    static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
        return 0;
    }

    bool ReadFileVersion(const std::string& path, FileVersion& version) override {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in) return false;
        const std::streamoff size = in.tellg();
        if (size <= 0) return false;
        std::vector<char> bytes(static_cast<size_t>(size));
        in.seekg(0);
        if (!in.read(bytes.data(), size)) return false;
        return FindVersionRecord(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                 ModuleVersionMarker(), version);
    }

    DateTime LocalNow() override {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }

    uint32_t LastError() override { return static_cast<uint32_t>(errno); }
};

}  // namespace

IHost& RealHost() {
    static PosixHost host;
    return host;
}

char PathSeparator() { return '/'; }
const char* LibrarySuffix() { return ".so"; }

}  // namespace plat
