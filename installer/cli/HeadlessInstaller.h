#pragma once
// The installer without a window: the window's sequence (package check, installer settings,
// the worker's load and survey, and on request the install) driven from a terminal or a
// script. It renders the same model as the window (CUiModel), fed by the same worker.
#include <cstdio>
#include <functional>
#include <string>

#include "installer/cli/CliOptions.h"

class HeadlessInstaller {
public:
    // Exit statuses.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;        // the survey or an install failed (or flashing declined)
    static constexpr int kRefused = 2;       // the package check failed
    static constexpr int kBadArguments = 3;  // also: --force-all could not write every IC

    // `out` receives the tables, progress and (with --json) the document; `err` every reason
    // for a failure. `confirm` asks the user before flashing (not called with --yes).
    HeadlessInstaller(std::FILE* out, std::FILE* err, std::function<bool(int icCount)> confirm);

    // Runs the whole job; returns the exit status. Every plug-in file the load skipped is named
    // on `err` with its reason; an update succeeds only when every IC it was to write (every IC
    // with --force-all) was written and reads back up to date.
    int Run(const CliOptions& options);

private:
    std::FILE* m_out;
    std::FILE* m_err;
    std::function<bool(int)> m_confirm;
};
