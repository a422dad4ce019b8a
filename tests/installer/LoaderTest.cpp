// The plug-in loader: the search for library files and the loading, binding and
// initialisation of each, with the real file system and real modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "installer/core/CommonFunc.h"
#include "installer/core/MpThread.h"
#include "platform/Directory.h"
#include "platform/Host.h"
#include "tests/installer/InstallerTestSupport.h"

namespace {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

TEST(GetDllFilesTest, TakesNamesEndingInTheExactSuffixDepthFirst) {
    const std::string so = plat::LibrarySuffix();
    PluginPackage pkg;
    pkg.Write("top" + so, "x");
    pkg.Write("sub/inner" + so, "x");
    pkg.Write("sub/deeper/old" + so + ".bak", "x");  // a backup copy: never a second plug-in
    pkg.Write("notes" + so + ".txt", "x");
    pkg.Write("PLUGIN" + Upper(so), "x");      // not the suffix's exact case: never taken
    pkg.Write("readme.txt", "x");
    pkg.Write(so, "x");                         // the bare suffix names no library
    pkg.Write("folder" + so + "/in" + so, "x");  // a folder named like a library is searched
    std::vector<std::string> files;
    ASSERT_TRUE(CCommonFunc::GetDllFiles(pkg.Folder(), files));
    std::vector<std::string> expected = {pkg.Path("top") + so, pkg.Path("sub/inner") + so,
                                         pkg.Path("folder" + so + "/in") + so};
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

// Links: a loop back to the package, a link to a folder elsewhere, and folders nested below
// the depth bound. Symbolic links need a privilege on Windows; the case is skipped there when
// the system refuses them.
TEST(GetDllFilesTest, EntersNoLinkToAFolderAndStopsAtTheDepthBound) {
    namespace fs = std::filesystem;
    const std::string so = plat::LibrarySuffix();
    PluginPackage pkg, elsewhere;
    pkg.Write("a" + so, "x");
    elsewhere.Write("far" + so, "x");
    std::string deep;
    for (int i = 0; i <= CCommonFunc::kMaxFolderDepth; ++i) deep += "d/";
    pkg.Write(deep + "tooDeep" + so, "x");
    pkg.Write(deep.substr(2) + "deepest" + so, "x");  // exactly at the bound: still searched
    std::error_code error;
    fs::create_directory_symlink(fs::path(pkg.Folder()), fs::path(pkg.Path("loop")), error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    fs::create_directory_symlink(fs::path(elsewhere.Folder()), fs::path(pkg.Path("away")), error);
    ASSERT_FALSE(error);

    RecordingFrontEnd front;
    std::vector<std::string> files;
    ASSERT_TRUE(CCommonFunc::GetDllFiles(pkg.Folder(), files));
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected = {pkg.Path("a") + so, pkg.Path(deep.substr(2) + "deepest") + so};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    front.Take();
    EXPECT_TRUE(front.Logged("CCommonFunc::GetDllFiles", "Folder Too Deep,Path is " + pkg.Path(deep.substr(0, deep.size() - 1)) + "\n"));
}

TEST(GetDllFilesTest, EmptyOrMissingFolderFindsNothing) {
    PluginPackage pkg;
    pkg.Write("readme.txt", "x");
    std::vector<std::string> files;
    EXPECT_FALSE(CCommonFunc::GetDllFiles(pkg.Folder(), files));
    EXPECT_TRUE(files.empty());

    RecordingFrontEnd front;
    EXPECT_FALSE(CCommonFunc::GetDllFiles(pkg.Path("missing"), files));
    front.Take();
    ASSERT_EQ(front.LogLines().size(), 1u);
    EXPECT_NE(front.LogLines()[0].find("In CCommonFunc::GetDllFiles, Find First Fail,ErrorCode is "), std::string::npos);
}

class VerifyAndLoadDllTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(plat::GetCurrentDir(start), 0u); }
    void TearDown() override {
        std::string now;
        plat::GetCurrentDir(now);
        EXPECT_EQ(now, start) << "the current directory is restored";
    }
    std::string start;
    PluginPackage pkg;
    RecordingFrontEnd front;
};

TEST_F(VerifyAndLoadDllTest, LoadsWithItsFolderCurrentAndKeepsItLoaded) {
    std::string path = pkg.Add("sub/a", "init=1\n");
    VqInfo info;
    info.bNeedUpdate = true;  // the record is zeroed first
    ASSERT_TRUE(CMpThread::VerifyAndLoadDll(path, &info));
    EXPECT_EQ(pkg.Calls("sub/a"), std::vector<std::string>{"init " + pkg.Path("sub")});
    EXPECT_TRUE(info.bInitialized && info.bUsable && !info.bNeedUpdate);
    const uint64_t binSize = info.binInfo.cbSize, devSize = info.devInfo.cbSize;  // packed: copy out
    EXPECT_EQ(binSize, 2137u);
    EXPECT_EQ(devSize, 2137u);
    EXPECT_TRUE(info.pfnUpdateFW && info.pfnGetVersionFromFwBin && info.pfnGetVersionFromDevice);
    info.pfnFinalize(info.pContext);
    plat::FreeLibraryHandle(info.hModule);
    EXPECT_EQ(pkg.Calls("sub/a"), (std::vector<std::string>{"init " + pkg.Path("sub"), "finalize", "unload"}));
}

TEST_F(VerifyAndLoadDllTest, EachFailureIsLoggedAndLeavesNothingLoaded) {
    const std::string so = plat::LibrarySuffix();
    struct Case {
        const char* name;
        std::string path;
        std::string log;                  // the line that must be logged
        std::vector<std::string> calls;   // what the plug-in saw
    };
    std::string noInit = pkg.Add("noinit", "init=0\n");
    std::string noUpdate = pkg.Add("noupdate", "init=1\n", true);
    pkg.Write("notes" + so + ".txt", "not a library");
    std::vector<Case> cases = {
        {"VQ_Initialize false", noInit, "noinit" + so + " Call VQ_Initialize() Return false\n",
         {"init " + pkg.Folder(), "unload"}},
        {"an entry point missing", noUpdate, "Load Dll API Fail\n", {"unload"}},
        {"not a library", pkg.Path("notes") + so + ".txt", "DllPath is " + pkg.Path("notes") + so + ".txt\n", {}},
        {"empty path", "", "dllpath length is 0\n", {}},
    };
    for (const Case& c : cases) {
        VqInfo info;
        EXPECT_FALSE(CMpThread::VerifyAndLoadDll(c.path, &info)) << c.name;
        EXPECT_EQ(info.hModule, nullptr) << c.name;
        front.Take();
        EXPECT_TRUE(front.Logged("CMpThread::VerifyAndLoadDll", c.log)) << c.name;
    }
    EXPECT_EQ(pkg.Calls("noinit"), cases[0].calls);
    EXPECT_EQ(pkg.Calls("noupdate"), cases[1].calls);
    bool loadFailLogged = false;
    for (const std::string& line : front.LogLines())
        loadFailLogged = loadFailLogged || line.find("In CMpThread::VerifyAndLoadDll, Load Dll Fail,Error Code is ") !=
                                               std::string::npos;
    EXPECT_TRUE(loadFailLogged);

    EXPECT_FALSE(CMpThread::VerifyAndLoadDll(noInit, nullptr));
    front.Take();
    EXPECT_TRUE(front.Logged("CMpThread::VerifyAndLoadDll", "pVqInfo is NULL\n"));
}

// The worker's load of a whole package: which files become plug-ins, and what a front end
// learns about the others.
class PackageLoadTest : public ::testing::Test {
protected:
    void TearDown() override { worker.Stop(); }
    std::vector<std::string> Load() {
        worker.Start();
        worker.PostCommand(WM_MP_LOADDLL);
        worker.WaitIdle();
        return front.Take();
    }
    // The reason the load gave for skipping `path` ("" when it was not skipped).
    std::string ReasonFor(const std::string& path) const {
        for (const SkippedPlugin& s : worker.SkippedPlugins())
            if (s.path == path) return s.reason.empty() ? "(empty reason)" : s.reason;
        return {};
    }
    PluginPackage pkg;
    RecordingFrontEnd front;
    CMpThread worker{pkg.Folder()};
};

TEST_F(PackageLoadTest, EachFileIsLoadedOnceWhateverItsNames) {
    namespace fs = std::filesystem;
    const std::string so = plat::LibrarySuffix();
    std::string a = pkg.Add("a", "init=1\n");
    fs::copy_file(a, a + ".bak");  // not a library name at all
    std::error_code error;
    fs::create_hard_link(a, pkg.Path("b") + so, error);
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();
    std::vector<std::string> events = Load();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1], "MSG:3,OPERATION:setlistitem,CONTENT:1") << "one row for one file";
    std::vector<SkippedPlugin> skipped = worker.SkippedPlugins();
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].reason, "the same file as a plug-in loaded already");
    const std::vector<std::string> calls = pkg.Calls("a");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "init " + pkg.Folder()), 1) << "VQ_Initialize ran once";
}

// A plug-in's result is its low byte: 2 is true, 0x100 is false, and neither upsets the host.
TEST_F(PackageLoadTest, ResultsAreTestedByTheirLowByte) {
    const std::string so = plat::LibrarySuffix();
    pkg.Add("two", "init=2\nname=Two\nbin=2\nbinVersion=1.2.0.0\ndev=0x100\ndevMessage=No hub\n");
    pkg.Add("big", "init=0x100\n");
    const std::vector<std::string> events = Load();  // with the survey the load posted
    EXPECT_EQ(ReasonFor(pkg.Path("big") + so), "VQ_Initialize() returned false");
    EXPECT_EQ(ReasonFor(pkg.Path("two") + so), "");
    const std::vector<std::string> survey = {
        "MSG:1,RESULT:true,INDEX:0,ICNAME:Two,TYPE:local,PRINTUI:true,CONTENT:1.2.0.0",
        "MSG:1,RESULT:false,INDEX:0,ICNAME:Two,TYPE:status,PRINTUI:true,CONTENT:No hub",
        "MSG:1,RESULT:false,INDEX:0,ICNAME:Two,TYPE:remote,PRINTUI:true,CONTENT:N/A"};
    for (const std::string& record : survey)
        EXPECT_NE(std::find(events.begin(), events.end(), record), events.end()) << record;
}

TEST_F(PackageLoadTest, ASkippedPluginKeepsTheLoadersReason) {
    const std::string so = plat::LibrarySuffix();
    pkg.Write("broken" + so, "not a library");
    pkg.Add("noupdate", "init=1\n", true);
    std::vector<std::string> events = Load();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1], "MSG:0,CONTENT:No available DLL files were found..");
    const std::string broken = ReasonFor(pkg.Path("broken") + so);
    EXPECT_EQ(broken.rfind("cannot be loaded: ", 0), 0u) << broken;
    const std::string systemText = broken.substr(std::string("cannot be loaded: ").size());
    EXPECT_FALSE(systemText.empty()) << "the system's own text (dlerror, FormatMessage) follows";
    EXPECT_TRUE(front.Logged("CMpThread::VerifyAndLoadDll", "Load Dll Fail,Reason is " + systemText + "\n"));
    EXPECT_EQ(ReasonFor(pkg.Path("noupdate") + so), "does not export VQ_UpdateFW");
}

}  // namespace

namespace {

// The loader's check that the library loaded is the file it hashed rests on this: the
// identity found through a loaded function is that of the file loaded, not of a copy.
TEST(LibraryFileIdentityTest, NamesTheFileTheLibraryWasLoadedFrom) {
    PluginPackage pkg;
    const std::string a = pkg.Add("a", "init=1\n"), b = pkg.Add("b", "init=1\n");
    plat::ReadOnlyFile fileA, fileB;
    ASSERT_EQ(fileA.Open(a), 0u);
    ASSERT_EQ(fileB.Open(b), 0u);
    plat::LibraryHandle lib = plat::LoadLibraryFile(a);
    ASSERT_NE(lib, nullptr) << plat::LibraryError();
    plat::FileIdentity identity;
    EXPECT_EQ(plat::LibraryFileIdentity(lib, plat::LibrarySymbol(lib, "VQ_Initialize"), identity), 0u);
    EXPECT_EQ(identity, fileA.Identity());
    EXPECT_NE(identity, fileB.Identity());
    int local = 0;
    EXPECT_NE(plat::LibraryFileIdentity(lib, &local, identity), 0u) << "an address outside any library file";
    plat::FreeLibraryHandle(lib);
}

}  // namespace
