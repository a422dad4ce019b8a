#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "platform/DynamicLibrary.h"

namespace plat {
namespace {
thread_local std::string t_lastError;
}

LibraryHandle LoadLibraryFile(const std::string& path, unsigned long* error) {
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        t_lastError = why ? why : "dlopen failed";
        if (error) *error = 0;
    }
    return lib;
}

void* LibrarySymbol(LibraryHandle lib, const char* name) { return lib ? dlsym(lib, name) : nullptr; }

void FreeLibraryHandle(LibraryHandle lib) {
    if (lib) dlclose(lib);
}

std::string LibraryError() { return t_lastError; }

uint32_t LibraryFileIdentity(LibraryHandle lib, const void* code, FileIdentity& identity) {
    if (!lib || !code) return EINVAL;
    // The mapping that holds `code` names the device and inode of the file it came from.
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return static_cast<uint32_t>(errno);
    const uintptr_t at = reinterpret_cast<uintptr_t>(code);
    char line[4096];
    uint32_t result = ENOENT;
    while (std::fgets(line, sizeof line, maps)) {
        uintptr_t begin = 0, end = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %llu", &begin, &end, &major, &minor, &inode) != 5)
            continue;
        if (at < begin || at >= end) continue;
        if (inode == 0) break;  // anonymous memory: no file
        // The mapped file as stat sees it, where the system lets us look (a stacked file
        // system such as overlayfs reports the lower file's numbers in the maps line).
        char mapped[64];
        std::snprintf(mapped, sizeof mapped, "/proc/self/map_files/%" PRIxPTR "-%" PRIxPTR, begin, end);
        struct stat st {};
        if (stat(mapped, &st) == 0)
            identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
        else
            identity = {static_cast<uint64_t>(makedev(major, minor)), static_cast<uint64_t>(inode)};
        result = 0;
        break;
    }
    std::fclose(maps);
    return result;
}

}  // namespace plat
