#include "installer/cli/HeadlessInstaller.h"

#include <algorithm>
#include <set>
#include <thread>

#include "common/Msg.h"
#include "installer/cli/CliResponder.h"
#include "installer/cli/Report.h"
#include "installer/core/CommonFunc.h"
#include "installer/core/MpThread.h"
#include "installer/core/TerminalText.h"
#include "installer/core/UiModel.h"
#include "installer/startup/PackageCheck.h"
#include "platform/Console.h"
#include "platform/Directory.h"
#include "platform/Host.h"

namespace {

// Posted to the front-end queue once the worker has nothing left to do.
constexpr uint32_t kWorkerIdle = 0xFFFF;

// The program's folder with its trailing separator, as the worker finds it.
std::string ProgramFolder() { return CCommonFunc::GetProgramFolder() + plat::PathSeparator(); }

// Whether a path names its folder from a root (or, on Windows, a drive) rather than from the
// current directory.
bool IsAbsolute(const std::string& path) {
    if (!path.empty() && (path[0] == '/' || path[0] == plat::PathSeparator())) return true;
    return plat::PathSeparator() == '\\' && path.size() >= 2 && path[1] == ':';
}

// The folder as an absolute path with its trailing separator (the package check makes the
// package folder current, so a relative path would no longer lead there). Path text passes
// through unconverted: the installer's path text (UTF-8 on Windows, the system's bytes on
// Linux) is what the package check and the worker take.
std::string WithSeparator(std::string folder) {
    std::string cwd;
    if (!IsAbsolute(folder) && plat::GetCurrentDir(cwd) == 0) {
        if (!cwd.empty() && cwd.back() != plat::PathSeparator() && cwd.back() != '/') cwd += plat::PathSeparator();
        folder = cwd + folder;
    }
    if (!folder.empty() && folder.back() != plat::PathSeparator() && folder.back() != '/')
        folder += plat::PathSeparator();
    return folder;
}

// Shows progress: a bar redrawn in place on a terminal, a line per new percent otherwise.
class ProgressView {
public:
    ProgressView(std::FILE* out, bool enabled) : m_out(out), m_enabled(enabled), m_tty(plat::StdoutIsTerminal()) {}
    void Show(int percent) {
        if (!m_enabled || percent == m_last) return;
        m_last = percent;
        if (m_tty) {
            const int filled = percent * 40 / 100;
            std::fprintf(m_out, "\r  [%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                         std::string(static_cast<size_t>(40 - filled), '.').c_str(), percent);
            m_open = true;
        } else {
            std::fprintf(m_out, "progress %d%%\n", percent);
        }
        std::fflush(m_out);
    }
    void End() {
        if (m_open) std::fprintf(m_out, "\n");
        m_open = false;
        m_last = -1;
    }

private:
    std::FILE* m_out;
    bool m_enabled, m_tty, m_open = false;
    int m_last = -1;
};

// Which rows the worker started to flash ("Updating" in the Status column).
class WrittenRows : public IUiModelObserver {
public:
    explicit WrittenRows(const CUiModel& model) : m_model(model) {}
    void OnCellChanged(int row, int column) override {
        if (column == 3 && m_model.Cell(row, 3).text == kUpdating) m_rows.insert(row);
    }
    bool Written(int row) const { return m_rows.count(row) != 0; }

private:
    static constexpr char16_t kUpdating[] = u"Updating";
    const CUiModel& m_model;
    std::set<int> m_rows;
};

// The front end's side of one run: the model, the queue the worker's records arrive on, and
// the worker.
class Session {
public:
    explicit Session(const std::string& folder)
        : m_responder(m_queue), m_worker(folder), m_model(&m_worker), m_written(m_model) {
        m_responder.SetLevel(0);
        CMsg::GetInstance()->AddResponder(&m_responder);
        m_model.SetupList();
        m_model.SetObserver(&m_written);
    }
    ~Session() {
        m_worker.Stop();
        CMsg::GetInstance()->RemoveResponder(&m_responder);
    }

    bool Start() { return m_worker.Start(); }
    CUiModel& Model() { return m_model; }
    CMpThread& Worker() { return m_worker; }
    const WrittenRows& Written() const { return m_written; }

    // Hands every message to the model until the worker is idle. Returns the last notice seen
    // (WM_UI_READY or WM_UI_FAIL; 0 when none came).
    uint32_t Pump(ProgressView* progress) {
        std::thread waiter([this] {
            m_worker.WaitIdle();
            m_queue.Post({kWorkerIdle, 0, std::nullopt});
        });
        uint32_t notice = 0;
        for (;;) {
            UiMessage msg = m_queue.Take();
            if (msg.nMsg == kWorkerIdle) break;
            if (msg.nMsg == WM_UI_READY || msg.nMsg == WM_UI_FAIL) notice = msg.nMsg;
            m_model.HandleMessage(msg);
            if (msg.nMsg == WM_UI_PROGRESS && progress) progress->Show(m_model.Progress());
        }
        waiter.join();
        return notice;
    }

private:
    CUiMessageQueue m_queue;
    CCliResponder m_responder;
    CMpThread m_worker;
    CUiModel m_model;
    WrittenRows m_written;
};

// The status texts of the rows marked failed, for standard error.
std::string FailedRows(const CUiModel& model) {
    std::string out;
    for (int r = 1; r < model.RowCount(); ++r)
        if (RowFailed(model, r))
            out += "  " + TerminalText(model.Cell(r, 0).text) + ": " + TerminalText(model.Cell(r, 3).text) + "\n";
    return out;
}

bool OutOfDate(const CUiModel& model, int row) { return model.Cell(row, 3).text == u"Out of date"; }

// "row 2 (Corvane Hub)" for standard error.
std::string RowName(const CUiModel& model, int row) {
    return "row " + std::to_string(row) + " (" + TerminalText(model.Cell(row, 0).text) + ")";
}

}  // namespace

HeadlessInstaller::HeadlessInstaller(std::FILE* out, std::FILE* err, std::function<bool(int)> confirm)
    : m_out(out), m_err(err), m_confirm(std::move(confirm)) {}

int HeadlessInstaller::Run(const CliOptions& options) {
    RunSummary summary;
    summary.package = WithSeparator(options.package.empty() ? ProgramFolder() : options.package);
    summary.survey = "not run";
    summary.update = options.update ? "not run" : "not requested";

    std::string refusal;
    if (!CPackageCheck::CheckConfigValid(summary.package, &refusal)) {
        std::fprintf(m_err, "updeck-cli: The config file is invalid! (%s: %s)\n", TerminalTextUtf8(summary.package).c_str(),
                     TerminalTextUtf8(refusal).c_str());
        if (options.json) {
            CUiModel empty;
            empty.SetupList();
            summary.packageVersion = "N/A";
            summary.exitCode = kRefused;
            std::fputs(RenderJson(empty, summary).c_str(), m_out);
        }
        return kRefused;
    }
    InstallerSettings settings = CPackageCheck::ReadSettings(summary.package);
    summary.packageVersion = settings.strPackageVersion;
    if (!options.json)
        std::fprintf(m_out, "%s\n", TerminalTextAnsi(CPackageCheck::PackageVersionText(settings)).c_str());

    // The worker's folder is given without its trailing separator.
    Session session(summary.package.substr(0, summary.package.size() - 1));
    if (!session.Start()) {
        std::fprintf(m_err, "updeck-cli: the worker thread cannot be started\n");
        return kFailed;
    }
    CUiModel& model = session.Model();
    ProgressView progress(m_out, !options.json);

    session.Model().StartLoad();
    const bool surveyOk = session.Pump(&progress) == WM_UI_READY;
    progress.End();
    summary.skipped = session.Worker().SkippedPlugins();
    for (const SkippedPlugin& skipped : summary.skipped)
        std::fprintf(m_err, "updeck-cli: skipped plug-in %s: %s\n", TerminalTextUtf8(skipped.path).c_str(),
                     TerminalTextUtf8(skipped.reason).c_str());
    summary.survey = surveyOk ? "ok" : "failed";
    int status = surveyOk ? kOk : kFailed;
    if (!surveyOk) {
        std::fprintf(m_err, "updeck-cli: the survey failed%s\n%s", model.RowCount() <= 1 ? " (no plug-in loaded)" : ":",
                     FailedRows(model).c_str());
    } else if (options.update) {
        if (!options.json) std::fputs(RenderTable(model).c_str(), m_out);
        std::vector<bool> wanted(static_cast<size_t>(model.RowCount()), options.forceAll);
        for (int r = 1; r < model.RowCount(); ++r) wanted[r] = wanted[r] || OutOfDate(model, r);
        if (options.forceAll) {
            // The window's "ForceAll" box stays locked while an IC is out of date; the command
            // line has no box and asks the worker itself, as ticking the box would.
            session.Worker().PostCommand(WM_MP_FORCEALL, 1);
            session.Pump(nullptr);
        }
        const int icCount = static_cast<int>(std::count(wanted.begin() + 1, wanted.end(), true));
        if (!model.UpdateEnabled()) {
            if (options.forceAll) {
                std::fprintf(m_err, "updeck-cli: --force-all: the worker offers no update to force\n");
                status = kBadArguments;
            } else {
                summary.update = "nothing to do";
                if (!options.json) std::fprintf(m_out, "Every IC is up to date.\n");
            }
        } else if (!options.yes && !m_confirm(icCount)) {
            summary.update = "declined";
            std::fprintf(m_err, "updeck-cli: nothing was flashed (not confirmed)\n");
            status = kFailed;
        } else {
            model.PressUpdate();
            const bool installOk = session.Pump(&progress) == WM_UI_READY;
            progress.End();
            summary.update = installOk ? "ok" : "failed";
            if (!installOk) {
                std::fprintf(m_err, "updeck-cli: the update failed:\n%s", FailedRows(model).c_str());
                status = kFailed;
            }
            // Each IC that was to be written must have been, and must now be up to date.
            for (int r = 1; r < model.RowCount(); ++r) {
                if (wanted[r] && !session.Written().Written(r)) {
                    std::fprintf(m_err, "updeck-cli: %s%s was not written\n", options.forceAll ? "--force-all: " : "",
                                 RowName(model, r).c_str());
                    summary.update = "incomplete";
                    status = options.forceAll ? kBadArguments : kFailed;
                } else if (installOk && wanted[r] && OutOfDate(model, r)) {
                    std::fprintf(m_err, "updeck-cli: %s is still out of date after its update (installed %s, package %s)\n",
                                 RowName(model, r).c_str(), TerminalText(model.Cell(r, 1).text).c_str(),
                                 TerminalText(model.Cell(r, 2).text).c_str());
                    summary.update = "failed";
                    if (status == kOk) status = kFailed;
                }
            }
        }
    }
    summary.exitCode = status;
    if (options.json) std::fputs(RenderJson(model, summary).c_str(), m_out);
    else if (summary.update != "nothing to do") std::fputs(RenderTable(model).c_str(), m_out);
    std::fflush(m_out);
    return status;
}
