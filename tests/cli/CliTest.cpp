// updeck-cli run as a process on generated packages: one case per exit status, --version, and
// what package and plug-in texts may do to the terminal and the JSON document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "UpdeckVersion.h"
#include "platform/Text.h"
#include "tests/cli/CliPackage.h"

namespace {

namespace fs = std::filesystem;
using clitest::CliPackage;
using clitest::Result;

// Each case builds a fresh signed package, optionally spoils it, runs updeck-cli and checks the
// exit status and substrings of both streams. By these cases, 0 means success, 1 a failed survey
// or update, 2 a refused package config and 3 a refused command line.
TEST(CliTest, EachExitStatus) {
    struct Case {
        const char* name;
        std::string config, hubsim, arguments;
        // Runs after the constructor has signed the package, so changing or removing "config.ini"
        // or "Updeck.sig" breaks the signature check.
        void (*spoil)(TestFolder&);
        int status;
        std::vector<std::string> outHas, errHas;
    };
    const std::vector<Case> cases = {
        {"up to date", "", "Version=0110\r\n", "", nullptr, 0, {"Up to date", "Package Version:1.10"}, {}},
        {"out of date, then updated", "", "", "--update --yes", nullptr, 0,
         {"Out of date", "progress 100%", "1.10.0.0           1.10.0.0     Up to date"}, {}},
        {"ROM code with SupportRomCode", "SupportRomCode=1\r\n", "RomCode=1\r\n", "--update --yes", nullptr, 0,
         {"Rom Code", "Up to date"}, {}},
        {"ROM code without SupportRomCode", "", "RomCode=1\r\n", "--update --yes", nullptr, 1, {"Rom Code"},
         {"the survey failed"}},
        {"a fault fails the install", "", "Fault=WriteFlash:2:stall\r\n", "--update --yes", nullptr, 1,
         {"Update Dev Fail"}, {"the update failed"}},
        {"unsigned", "", "", "", [](TestFolder& d) { fs::remove(d.File("Updeck.sig")); }, 2, {},
         {"The config file is invalid!"}},
        {"altered", "", "", "",
         [](TestFolder& d) { d.Write("config.ini", d.Read("config.ini") + "HubPID=1235\r\n"); }, 2, {},
         {"The config file is invalid!"}},
        {"config missing", "", "", "", [](TestFolder& d) { fs::remove(d.File("config.ini")); }, 2, {},
         {"The config file is invalid!"}},
        {"bad argument", "", "", "--bogus", nullptr, 3, {}, {"unknown argument: --bogus", "usage:"}},
        {"update without --yes and no terminal", "", "", "--update", nullptr, 3, {}, {"needs --yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With an empty hubsim the hub starts at 01.02, below the package's 1.10, which is why the
        // "Version=0110" case is up to date and the others are out of date.
        CliPackage pkg(c.config, c.hubsim);
        if (c.spoil) c.spoil(pkg.dir);
        Result r = pkg.Run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        for (const std::string& s : c.outHas) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
        for (const std::string& s : c.errHas) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
        // Every failing status must leave an explanation on standard error.
        if (c.status != 0) {
            EXPECT_FALSE(r.err.empty());
        }
    }
}

// With --json, standard output must hold one JSON object: '{' first, '}' last before any trailing
// line ends, and no progress lines. A refused package still yields a document, with exitCode 2.
TEST(CliTest, JsonIsTheOnlyOutput) {
    for (const char* arguments : {"--json", "--json --update --yes"}) {
        SCOPED_TRACE(arguments);
        CliPackage pkg("", "");
        Result r = pkg.Run(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.front(), '{');
        // Skipping trailing CR and LF accepts a final line end in either convention before
        // checking for the closing brace.
        const size_t last = r.out.find_last_not_of("\r\n");
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(r.out[last], '}');
        EXPECT_NE(r.out.find("\"ic\": \"Corvane Hub\""), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("progress"), std::string::npos);
    }
    CliPackage refused("", "");
    fs::remove(refused.dir.File("Updeck.sig"));
    Result r = refused.Run("--json");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("\"exitCode\": 2"), std::string::npos) << r.out;
}

// Asked on a terminal whether to flash, with --json: the question goes to standard error, the
// document alone to standard output. script(1) gives the program a terminal as its input.
TEST(CliTest, TheQuestionBeforeFlashingStaysOutOfTheJsonDocument) {
    if (plat::LibrarySuffix() == std::string(".dll") || !fs::exists("/usr/bin/script"))
        GTEST_SKIP() << "needs script(1) for a terminal";
    CliPackage pkg("", "");
    // printf answers "n" to the question; script -qec runs the command on a pseudo-terminal with
    // its standard output and error redirected to the package's files, and script's own output
    // goes to /dev/null.
    const std::string command = "printf 'n\\n' | /usr/bin/script -qec \"'" + pkg.dir.File(clitest::kExe) +
                                "' --update --json >'" + pkg.dir.File("out.txt") + "' 2>'" + pkg.dir.File("err.txt") +
                                "'\" /dev/null >/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0) << "declined";
    const std::string out = pkg.dir.Read("out.txt"), err = pkg.dir.Read("err.txt");
    EXPECT_TRUE(nlohmann::json::accept(out)) << out;
    EXPECT_NE(err.find("Flash the firmware of 1 IC(s)?"), std::string::npos) << err;
    EXPECT_NE(err.find("nothing was flashed (not confirmed)"), std::string::npos) << err;
}

// Valid UTF-8 exactly when decoding and encoding again gives the same bytes (the decoder
// takes only well-formed sequences).
bool IsUtf8(const std::string& bytes) { return plat::Utf16ToUtf8(plat::Utf8ToUtf16(bytes)) == bytes; }

TEST(CliTest, VersionPrintsTheBuildsVersion) {
    CliPackage pkg("", "");
    for (const char* arguments : {"--version", "--json --version"}) {
        SCOPED_TRACE(arguments);
        Result r = pkg.Run(arguments);
        EXPECT_EQ(r.status, 0);
        std::string out = r.out;
        // Turns a final "\r\n" into "\n" by erasing the '\r' at size-2, so Windows text-mode
        // output compares equal.
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.erase(out.size() - 2, 1);  // text mode
        EXPECT_EQ(out, "updeck-cli " UPDECK_VERSION_STRING "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliTest, PackageAndPluginTextsNeitherDriveTheTerminalNorBreakTheJson) {
    const bool windows = plat::LibrarySuffix() == std::string(".dll");
    // A later "PackageVersion" wins: terminal control, an overlong "/", bytes that are no text.
    CliPackage pkg("PackageVersion=\x1b[2J1.10\xC0\xAF\xFF\r\n", "Version=0110\r\n");
    // A file that is no plug-in, whose name looks like a record and holds control characters
    // (Windows allows neither in a file name).
    const std::string junk = windows ? "junk.dll" : std::string("MSG:0,CONTENT:\x1b]0;owned\x07\xC0\xAF") + ".so";
    pkg.dir.Write(junk, "no library");

    Result text = pkg.Run("");
    EXPECT_EQ(text.status, 0) << text.out << text.err;
    // No raw ESC may reach either stream; the text output shows it as the four characters \x1b
    // instead.
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
    EXPECT_EQ(text.err.find('\x1b'), std::string::npos) << text.err;
    EXPECT_NE(text.out.find("Package Version:\\x1b[2J1.10"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Status: Ready."), std::string::npos) << text.out;  // no file name is a record
    EXPECT_NE(text.err.find("updeck-cli: skipped plug-in "), std::string::npos) << text.err;
    if (!windows) {
        // Each invalid byte of the file name, C0 and AF, appears as U+FFFD (EF BF BD), and the
        // control characters appear escaped.
        EXPECT_NE(text.err.find("MSG:0,CONTENT:\\x1b]0;owned\\x07\xEF\xBF\xBD\xEF\xBF\xBD.so: "), std::string::npos)
            << text.err;
    }
    EXPECT_TRUE(IsUtf8(text.out));
    EXPECT_TRUE(IsUtf8(text.err));

    Result json = pkg.Run("--json");
    EXPECT_EQ(json.status, 0) << json.err;
    ASSERT_TRUE(IsUtf8(json.out)) << json.out;
    // Parsing without exceptions marks invalid JSON as discarded instead of throwing.
    const nlohmann::json doc = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << json.out;
    if (!windows) {
        // In JSON the ESC survives as data, while C0, AF and FF each become one U+FFFD.
        EXPECT_EQ(doc["packageVersion"], "\x1b[2J1.10\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    }
    EXPECT_EQ(doc["status"], "Status: Ready.");
    ASSERT_EQ(doc["ics"].size(), 1u);
    EXPECT_EQ(doc["ics"][0]["status"], "Up to date");
    ASSERT_EQ(doc["skipped"].size(), 1u);
    const std::string path = doc["skipped"][0]["path"];
    const std::string shown = windows ? junk : "MSG:0,CONTENT:\x1b]0;owned\x07\xEF\xBF\xBD\xEF\xBF\xBD.so";
    // The reported path includes the package folder, so only its tail is compared; the min keeps
    // substr in range for a shorter path.
    EXPECT_EQ(path.substr(path.size() - std::min(path.size(), shown.size())), shown);
    EXPECT_FALSE(doc["skipped"][0]["reason"].get<std::string>().empty());
}

}  // namespace
