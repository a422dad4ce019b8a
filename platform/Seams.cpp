// Selection of the installed seams: an installed fake or simulation wins over the platform's
// real implementation.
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

}  // namespace plat
