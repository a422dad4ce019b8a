#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "platform/Host.h"
#include "platform/VersionRecord.h"

namespace plat {
namespace {

constexpr uint64_t kUnixEpochIn1601Seconds = 11644473600ull;

class PosixHost final : public IHost {
public:
    std::string ModulePath() override {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&RealHost), &info) == 0 || info.dli_fname == nullptr) return {};
        std::string path = info.dli_fname;
        if (!path.empty() && path[0] != '/') {
            // The main program reports a relative name; resolve it through /proc.
            char buf[4096];
            ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
            if (n > 0) path.assign(buf, static_cast<size_t>(n));
        }
        return path;
    }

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
