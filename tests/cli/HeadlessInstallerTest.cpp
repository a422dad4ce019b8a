// The headless installer in the test process (the worker's 2-second pause between two ICs runs
// on a clock that returns at once): --force-all with two ICs, the command line, the responder.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "installer/cli/CliOptions.h"
#include "installer/cli/CliResponder.h"
#include "installer/cli/HeadlessInstaller.h"
#include "platform/Clock.h"
#include "platform/Directory.h"
#include "tests/cli/CliPackage.h"

namespace {

using clitest::CliPackage;
using clitest::Result;

// Returns from every wait at once; installed for its lifetime.
class InstantClock : public plat::IClock {
public:
    // The clock installs itself when constructed and uninstalls on destruction, so it must outlive
    // every installer run that sleeps.
    InstantClock() { plat::SetClock(this); }
    ~InstantClock() override { plat::SetClock(nullptr); }
    // Sleep only advances the counter; the lock lets Sleep and NowMs run on different threads.
    void Sleep(uint32_t ms) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_now += ms;
    }
    uint64_t NowMs() override {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_now;
    }

private:
    std::mutex m_lock;
    uint64_t m_now = 0;
};

// Runs the installer on `package` with `arguments`; the package check makes the package folder
// current, so the test's own current directory is restored afterwards.
Result RunInstaller(const std::string& package, std::vector<std::string> arguments) {
    // "--package" is appended last, so a case's own arguments must not name a package, or parsing
    // fails with "--package given twice".
    arguments.insert(arguments.end(), {"--package", package});
    CliOptions options;
    std::string error;
    EXPECT_TRUE(ParseCliOptions(arguments, options, error)) << error;
    std::string cwd;
    EXPECT_EQ(plat::GetCurrentDir(cwd), 0u);
    TestFolder io;
    // Output goes to files in a separate folder and is read only after fclose, so buffered writes
    // are on disk.
    std::FILE* out = std::fopen(io.File("out.txt").c_str(), "wb");
    std::FILE* err = std::fopen(io.File("err.txt").c_str(), "wb");
    // The status stays -1 when either file could not be opened, so the installer is not run.
    Result r{-1, {}, {}};
    if (out && err) {
        HeadlessInstaller installer(out, err, [](int) { return false; });
        r.status = installer.Run(options);
    }
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    EXPECT_EQ(plat::SetCurrentDir(cwd), 0u);
    r.out = io.Read("out.txt");
    r.err = io.Read("err.txt");
    return r;
}

// An IC counts as flashed when its plug-in's "info.txt" log holds a line from VQ_UpdateFW, found
// through the "In <place>, " header that CMsg writes.
bool Flashed(const TestFolder& dir, const std::string& prefix) {
    return dir.Read(prefix + "info.txt").find("In VQ_UpdateFW, ") != std::string::npos;
}

// With --force-all both ICs are written even when already at 1.10; a plain --update writes only
// the first, whose empty hubsim leaves it at 01.02.
TEST(HeadlessInstallerTest, ForceAllWritesEveryIcAlsoBesideAnOutOfDateOne) {
    InstantClock clock;
    const std::string sub = std::string("second") + plat::PathSeparator();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* firstHub;  // hubsim.ini of the package's own plug-in, then of "second"
        const char* secondHub;
        bool firstFlashed, secondFlashed;
    } cases[] = {
        {"force-all, one out of date", {"--update", "--force-all", "--yes"}, "", "Version=0110\r\n", true, true},
        {"force-all, all up to date", {"--update", "--force-all", "--yes"}, "Version=0110\r\n", "Version=0110\r\n", true,
         true},
        {"update, one out of date", {"--update", "--yes"}, "", "Version=0110\r\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliPackage pkg("", c.firstHub);
        pkg.AddPlugin("second", c.secondHub);
        Result r = RunInstaller(pkg.dir.Path(), c.arguments);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Flashed(pkg.dir, ""), c.firstFlashed);
        EXPECT_EQ(Flashed(pkg.dir, sub), c.secondFlashed);
        // In the final table both rows are up to date at the package's version.
        const std::string upToDate = "1.10.0.0           1.10.0.0     Up to date";
        size_t rows = 0;
        // Counting starts at the last "Installed Version" heading so earlier tables are skipped,
        // and at+1 moves past each match. A missing heading gives npos, and the count stays 0.
        for (size_t at = r.out.find(upToDate, r.out.rfind("Installed Version")); at != std::string::npos;
             at = r.out.find(upToDate, at + 1))
            ++rows;
        EXPECT_EQ(rows, 2u) << r.out;
    }
}

TEST(HeadlessInstallerTest, CommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        const char* error;
    } cases[] = {
        {{"--version"}, true, ""},
        {{"--update", "--force-all", "--yes", "--json", "--package", "p"}, true, ""},
        {{"--force-all"}, false, "--force-all needs --update"},
        {{"--package"}, false, "--package needs a folder"},
        {{"--package=a", "--package", "b"}, false, "--package given twice"},
        {{"--updat\x1b"}, false, "unknown argument: --updat\x1b"},
    };
    for (const Case& c : cases) {
        CliOptions options;
        std::string error;
        // On success the error must stay empty; on failure it must equal the expected text
        // exactly, including the raw ESC of an unknown argument.
        EXPECT_EQ(ParseCliOptions(c.arguments, options, error), c.ok) << c.arguments[0];
        EXPECT_EQ(error, c.error);
    }
    CliOptions options;
    std::string error;
    ASSERT_TRUE(ParseCliOptions({"--version"}, options, error));
    EXPECT_TRUE(options.version);
}

// At level 0 the responder must queue nothing for log messages or countdowns, even record-shaped
// ones. The two worker texts and the progress report queue, in order, WM_UI_MSG, WM_UI_READY and
// WM_UI_PROGRESS, and the queue is then empty.
TEST(HeadlessInstallerTest, ResponderPassesOnlyTheWorkersTexts) {
    CUiMessageQueue queue;
    CCliResponder responder(queue);
    responder.SetLevel(0);
    responder.OnMessage("MSG:0,CONTENT:a log line shaped like a record", 3);
    responder.OnCountdown("MSG:0,CONTENT:x", 3, 0);
    responder.OnText("MSG:0,CONTENT:Load All Available Dll..", 2);
    responder.OnText("None", 1);
    responder.OnProgress(40);
    const uint32_t expected[] = {WM_UI_MSG, WM_UI_READY, WM_UI_PROGRESS};
    for (uint32_t nMsg : expected) {
        UiMessage m;
        ASSERT_TRUE(queue.TryTake(m));
        EXPECT_EQ(m.nMsg, nMsg);
    }
    UiMessage extra;
    EXPECT_FALSE(queue.TryTake(extra));
}

}  // namespace
