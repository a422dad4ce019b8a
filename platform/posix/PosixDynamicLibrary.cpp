#include <dlfcn.h>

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

}  // namespace plat
