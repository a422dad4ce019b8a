// Every program says the build's one version on --version, and every program and module
// carries it in its version record (a VERSIONINFO resource on Windows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UpdeckVersion.h"
#include "platform/Host.h"
#include "platform/Process.h"
#include "tests/support/TestFolder.h"

namespace {

const std::vector<std::string> kPrograms = {UPDECK_PROGRAMS};
const std::vector<std::string> kModules = {UPDECK_MODULES};

// "updeck-cli.exe" -> "updeck-cli"
std::string Stem(const std::string& file) {
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

TEST(VersionTest, EveryProgramPrintsTheVersion) {
    ASSERT_FALSE(kPrograms.empty());
    TestFolder dir;
    for (const std::string& program : kPrograms) {
        SCOPED_TRACE(program);
        const int status = plat::RunProgram(ProgramFolder() + program, "--version", dir.File("out.txt"),
                                            dir.File("err.txt"));
        EXPECT_EQ(status, 0);
        std::string out = dir.Read("out.txt");
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.erase(out.size() - 2, 1);  // text mode
        EXPECT_EQ(out, Stem(program) + " " UPDECK_VERSION_STRING "\n");
        EXPECT_EQ(dir.Read("err.txt"), "");
    }
}

TEST(VersionTest, EveryModuleCarriesTheVersion) {
    ASSERT_FALSE(kModules.empty());
    const uint32_t ms = (UPDECK_VERSION_MAJOR << 16) | UPDECK_VERSION_MINOR;
    const uint32_t ls = (UPDECK_VERSION_PATCH << 16) | UPDECK_VERSION_TWEAK;
    for (const std::string& module : kModules) {
        SCOPED_TRACE(module);
        plat::FileVersion version;
        ASSERT_TRUE(plat::RealHost().ReadFileVersion(ProgramFolder() + module, version));
        EXPECT_EQ(version.dwFileVersionMS, ms);
        EXPECT_EQ(version.dwFileVersionLS, ls);
    }
}

}  // namespace
