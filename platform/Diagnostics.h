#pragma once
// The diagnostics seam: a platform implementation reports here what a user must know about a
// failure that its seam can only answer with a code (a device node this process may not
// open, a USB library that cannot start). The module's message hub installs itself as the
// sink, so the report lands in the module's log; with no sink installed a report is dropped.
#include <cstdint>

namespace plat {

class IDiagnostics {
public:
    virtual ~IDiagnostics() = default;
    // One log line: level (0 detail, 1 flow, 3 error), the place ("Class::Operation") and the
    // text, which ends with its own line feed. Called on the thread that hit the failure.
    virtual void Report(int level, const char* place, const char* text) = 0;
};

// Installs `sink` for the whole module (nullptr removes it). The caller keeps ownership and
// removes it before it goes away. Not synchronised: install before use.
void SetDiagnostics(IDiagnostics* sink);

// Formats a report (printf rules) and hands it to the installed sink, if any.
void Diagnose(int level, const char* place, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

}  // namespace plat
