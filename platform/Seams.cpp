// Selection of the installed seams: an installed fake or simulation wins over the platform's
// real implementation.
#include <filesystem>
#include <system_error>

#include "platform/Clock.h"
#include "platform/Host.h"

namespace plat {
namespace {
IClock* g_clock = nullptr;
IHost* g_host = nullptr;
}  // namespace

IClock& Clock() { return g_clock ? *g_clock : RealClock(); }
void SetClock(IClock* clock) { g_clock = clock; }

IHost& Host() { return g_host ? *g_host : RealHost(); }
void SetHost(IHost* host) { g_host = host; }

bool IHost::FinalPathW(const std::u16string& path, std::u16string& out) {
    out.clear();
    try {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(std::filesystem::path(path), ec);
        if (ec) return false;
        out = real.u16string();
        return true;
    } catch (...) {  // a path the system's encoding cannot hold
        return false;
    }
}

}  // namespace plat
