// The plug-in loader: the search for library files and the loading, binding and
// initialisation of each, with the real file system and real modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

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

TEST(GetDllFilesTest, SearchesDepthFirstByTheCaseSensitiveSuffix) {
    const std::string so = plat::LibrarySuffix();
    PluginPackage pkg;
    pkg.Write("top" + so, "x");
    pkg.Write("sub/inner" + so, "x");
    pkg.Write("sub/deeper/old" + so + ".bak", "x");
    pkg.Write("notes" + so + ".txt", "x");
    pkg.Write("PLUGIN" + Upper(so), "x");      // not the suffix's exact case: never taken
    pkg.Write("readme.txt", "x");
    pkg.Write("folder" + so + "/in" + so, "x");  // a folder named like a library is searched
    std::vector<std::string> files;
    ASSERT_TRUE(CCommonFunc::GetDllFiles(pkg.Folder(), files));
    std::vector<std::string> expected = {pkg.Path("top") + so, pkg.Path("sub/inner") + so,
                                         pkg.Path("sub/deeper/old") + so + ".bak", pkg.Path("notes") + so + ".txt",
                                         pkg.Path("folder" + so + "/in") + so};
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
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

}  // namespace
