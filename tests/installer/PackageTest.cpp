// A package signed whole, end to end through the built programs: updeck-sign signs and
// verifies the folder, updeck-cli refuses what no longer matches and loads only what is listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "installer/core/PackageFileList.h"
#include "platform/Host.h"
#include "platform/Process.h"
#include "tests/installer/InstallerTestSupport.h"

namespace {

namespace fs = std::filesystem;

const bool kWindows = plat::PathSeparator() == '\\';
const std::string kExe = kWindows ? ".exe" : "";
const std::string kSo = plat::LibrarySuffix();

std::string DevKey() {
    std::string key = UPDECK_DEV_PRIVATE_KEY;
    if (kWindows && !key.empty() && key[0] == '/') key = "Z:" + key;  // the build tree as Wine sees it
    return key;
}

struct Result {
    int status;
    std::string out, err;
};

// A package: a plug-in that answers 1.10 for both versions, its answers, an image and artwork
// in a subfolder, and "config.ini" with the installer's keys.
class SignedPackage {
public:
    SignedPackage() {
        pkg.Add("plug", "init=1\nname=Hub\nbin=1\nbinVersion=1.10.0.0\ndev=1\ndevVersion=1.10.0.0\n");
        pkg.Write("HubFW.bin", std::string(4096, '\x5A'));
        pkg.Write("art/logo.bmp", "BM picture");
        pkg.Write("config.ini", "PackageVersion=1.10\r\nLogoType=1\r\n");
    }
    std::string Folder() const { return pkg.Folder(); }
    std::string Path(const std::string& rel) const { return pkg.Path(rel); }
    Result Run(const std::string& program, const std::string& arguments) {
        Result r;
        r.status = plat::RunProgram(ProgramFolder() + program + kExe, arguments, out.File("out.txt"), out.File("err.txt"));
        r.out = out.Read("out.txt");
        r.err = out.Read("err.txt");
        return r;
    }
    Result Sign(const std::string& target) { return Run("updeck-sign", "sign \"" + DevKey() + "\" \"" + target + "\""); }
    Result Cli() { return Run("updeck-cli", "--package \"" + Folder() + "\""); }
    // How often the plug-in at `rel` was initialised.
    long Inits(const std::string& rel) const {
        std::vector<std::string> calls = pkg.Calls(rel);
        return std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("init ", 0) == 0; });
    }
    PluginPackage pkg;
    TestFolder out;
};

void Append(const std::string& path, const std::string& bytes) {
    std::ofstream(fs::path(path), std::ios::binary | std::ios::app) << bytes;
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (DevKey().empty()) GTEST_SKIP() << "built with the package maker's key";
    }
};

TEST_F(PackageTest, SigningListsEveryFileTheProgramsRead) {
    SignedPackage p;
    p.pkg.Write("info.txt", "a log");     // written by the plug-in: never listed
    p.pkg.Write("hub.state", "state");    // written by the simulated hub: never listed
    ASSERT_EQ(p.Sign(p.Folder()).status, 0);
    CPackageFileList list;
    std::string error;
    ASSERT_TRUE(list.Parse(p.pkg.Read("config.ini"), error)) << error;
    ASSERT_TRUE(list.Present());
    std::vector<std::string> names;
    for (const auto& f : list.Files()) names.push_back(f.first);
    EXPECT_EQ(names, (std::vector<std::string>{"HubFW.bin", "art/logo.bmp", "plug.answers", "plug" + kSo}));
    EXPECT_EQ(p.pkg.Read("config.ini").rfind("PackageVersion=1.10\r\nLogoType=1\r\nUpdeckFileCount=4\r\n", 0), 0u);
    // Signing again replaces the list instead of adding a second one.
    ASSERT_EQ(p.Sign(p.Folder()).status, 0);
    ASSERT_TRUE(list.Parse(p.pkg.Read("config.ini"), error)) << error;
    EXPECT_EQ(list.Files().size(), 4u);
    EXPECT_EQ(p.Cli().status, 0);
}

// What a user may do to a package after it was signed, and what updeck-cli makes of it.
TEST_F(PackageTest, ChangedPackagesAreRefusedNamingTheFile) {
    struct Case {
        const char* name;
        std::function<void(SignedPackage&)> change;
        int status;
        std::string errHas;  // on standard error
        long inits;          // how often the listed plug-in initialised
    };
    const std::vector<Case> cases = {
        {"untouched", [](SignedPackage&) {}, 0, "", 1},
        {"plug-in altered", [](SignedPackage& p) { Append(p.Path("plug") + kSo, "x"); }, 2, "plug" + kSo, 0},
        {"image altered", [](SignedPackage& p) { Append(p.Path("HubFW.bin"), "x"); }, 2, "HubFW.bin", 0},
        {"artwork removed", [](SignedPackage& p) { fs::remove(p.Path("art/logo.bmp")); }, 2, "art/logo.bmp", 0},
        {"plug-in's answers altered", [](SignedPackage& p) { Append(p.Path("plug.answers"), "dev=0\n"); }, 2,
         "plug.answers", 0},
        {"config.ini altered", [](SignedPackage& p) { Append(p.Path("config.ini"), "SupportRomCode=1\r\n"); }, 2,
         "config.ini", 0},
        {"extra plug-in, unlisted",
         [](SignedPackage& p) { p.pkg.Add("extra", "init=1\nname=Extra\nbin=1\nbinVersion=1.10.0.0\ndev=1\ndevVersion=1.10.0.0\n"); },
         0, "not in the package's signed file list", 1},
        {"extra plug-in in a subfolder, unlisted",
         [](SignedPackage& p) { p.pkg.Add("sub/extra", "init=1\n"); }, 0, "not in the package's signed file list", 1},
        {"a backup copy beside the plug-in",
         [](SignedPackage& p) { fs::copy_file(p.Path("plug") + kSo, p.Path("plug") + kSo + ".bak"); }, 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignedPackage p;
        ASSERT_EQ(p.Sign(p.Folder()).status, 0);
        c.change(p);
        Result r = p.Cli();
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        EXPECT_EQ(p.Inits("plug"), c.inits);
        EXPECT_EQ(p.Inits("extra"), 0) << "an unlisted plug-in never runs";
        EXPECT_EQ(p.Inits("sub/extra"), 0) << "an unlisted plug-in never runs";
    }
}

// updeck-sign verify checks a folder as the installer does and names the first file that differs.
TEST_F(PackageTest, VerifyNamesTheFirstFileThatDiffers) {
    std::string publicKey = DevKey();
    publicKey.replace(publicKey.rfind("private"), 7, "public");
    struct Case {
        const char* name;
        std::function<void(SignedPackage&)> change;
        int status;
        std::string said;  // on standard output when valid, else on standard error
    };
    std::vector<Case> cases = {
        {"untouched", [](SignedPackage&) {}, 0, "the package is valid"},
        {"image altered", [](SignedPackage& p) { Append(p.Path("HubFW.bin"), "x"); }, 1, "HubFW.bin"},
        {"a file added", [](SignedPackage& p) { p.pkg.Write("new.txt", "x"); }, 1, "new.txt: not in the signed file list"},
        {"signature altered", [](SignedPackage& p) { Append(p.Path("config.ini"), "\r\n"); }, 1, "config.ini"},
    };
    // A name that would drive the terminal is named escaped (Windows allows no such name).
    if (!kWindows)
        cases.push_back({"a file named with terminal controls",
                         [](SignedPackage& p) { p.pkg.Write("\x1b]0;owned\x07.txt", "x"); }, 1,
                         "\\x1b]0;owned\\x07.txt: "});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignedPackage p;
        ASSERT_EQ(p.Sign(p.Folder()).status, 0);
        c.change(p);
        Result r = p.Run("updeck-sign", "verify \"" + publicKey + "\" \"" + p.Folder() + "\"");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos);
    }
}

TEST_F(PackageTest, AnOldStylePackageStillRuns) {
    SignedPackage p;
    ASSERT_EQ(p.Sign(p.Path("config.ini")).status, 0) << "sign KEY config.ini signs that file alone";
    EXPECT_EQ(p.pkg.Read("config.ini"), "PackageVersion=1.10\r\nLogoType=1\r\n");
    p.pkg.Add("extra", "init=1\nname=Extra\nbin=1\nbinVersion=1.10.0.0\ndev=1\ndevVersion=1.10.0.0\n");
    Result r = p.Cli();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(p.Inits("plug"), 1);
    EXPECT_EQ(p.Inits("extra"), 1) << "without a list every plug-in is taken, as before";
}

TEST_F(PackageTest, ALinkLoopIsNotFollowed) {
    SignedPackage p;
    ASSERT_EQ(p.Sign(p.Folder()).status, 0);
    std::error_code error;
    fs::create_directory_symlink(fs::path(p.Folder()), fs::path(p.Path("loop")), error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    Result r = p.Cli();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(p.Inits("plug"), 1);
    // The tool signs no package holding a link.
    Result sign = p.Sign(p.Folder());
    EXPECT_EQ(sign.status, 1);
    EXPECT_NE(sign.err.find("loop: a link"), std::string::npos) << sign.err;
}

// The plug-in's results are its low byte: 2 is true, 0x100 false.
TEST_F(PackageTest, PluginResultsOfTwoAndOfHex100) {
    struct Case {
        const char* name;
        std::string answers;
        int status;
        long inits;
    };
    const std::vector<Case> cases = {
        {"every result 2", "init=2\nname=Hub\nbin=2\nbinVersion=1.10.0.0\ndev=2\ndevVersion=1.10.0.0\n", 0, 1},
        {"VQ_Initialize 0x100", "init=0x100\n", 1, 1},
        {"a version read 0x100", "init=1\nname=Hub\nbin=1\nbinVersion=1.10.0.0\ndev=0x100\ndevMessage=No hub\n", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignedPackage p;
        p.pkg.SetAnswers("plug", c.answers);
        ASSERT_EQ(p.Sign(p.Folder()).status, 0);
        Result r = p.Cli();
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(p.Inits("plug"), c.inits);
    }
}

// "config.ini" that is huge, or no regular file at all, is refused at once and unread.
TEST_F(PackageTest, AConfigFileThatIsNoSmallRegularFileIsRefusedUnread) {
    struct Case {
        const char* name;
        std::function<bool(SignedPackage&)> make;  // false: not possible here
    };
    const std::vector<Case> cases = {
        {"2 GB", [](SignedPackage& p) {
             fs::resize_file(fs::path(p.Path("config.ini")), 2ull << 30);  // sparse: nothing is written
             return true;
         }},
        {"one byte above 1 MiB", [](SignedPackage& p) {
             p.pkg.Write("config.ini", std::string((1u << 20) + 1, '#'));
             return true;
         }},
        {"a link to /dev/zero", [](SignedPackage& p) {
             if (kWindows) return false;
             fs::remove(p.Path("config.ini"));
             fs::create_symlink("/dev/zero", p.Path("config.ini"));
             return true;
         }},
        {"a FIFO", [](SignedPackage& p) {
             if (kWindows) return false;
             fs::remove(p.Path("config.ini"));
             return std::system(("mkfifo '" + p.Path("config.ini") + "'").c_str()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignedPackage p;
        ASSERT_EQ(p.Sign(p.Folder()).status, 0);
        if (!c.make(p)) continue;
        Result r = p.Cli();
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("The config file is invalid!"), std::string::npos) << r.err;
        EXPECT_EQ(p.Inits("plug"), 0);
    }
}

}  // namespace
