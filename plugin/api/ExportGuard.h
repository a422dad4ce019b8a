#pragma once
// The C boundary of the plug-in: no exception may reach the host, whose frames know nothing of
// C++. Each export runs its body through GuardExport.
#include <exception>

// Logs "Unexpected exception,%s\n" (level 3) under `place` with `what` and ends the working
// objects of a device operation that are still alive. Never throws.
void ReportEscapedException(const char* place, const char* what) noexcept;

// Runs `body` and returns its result; when an exception escapes it, reports it and returns
// `failed` instead.
template <typename Result, typename Body>
Result GuardExport(const char* place, Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        ReportEscapedException(place, e.what());
    } catch (...) {
        ReportEscapedException(place, "unknown");
    }
    return failed;
}
