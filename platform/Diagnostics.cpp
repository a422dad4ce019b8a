// Selection of the diagnostics sink and the formatting of a report.
#include "platform/Diagnostics.h"

#include <cstdarg>
#include <cstdio>

namespace plat {
namespace {
IDiagnostics* g_sink = nullptr;
}  // namespace

void SetDiagnostics(IDiagnostics* sink) { g_sink = sink; }

void Diagnose(int level, const char* place, const char* fmt, ...) {
    if (!g_sink) return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    g_sink->Report(level, place, text);
}

}  // namespace plat
