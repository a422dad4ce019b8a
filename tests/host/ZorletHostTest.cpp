// The product module driven through its five C functions, as the installer drives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "platform/Host.h"
#include "tests/host/PluginHost.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const char* kEol = "\r\n";
#else
const char* kEol = "\n";
#endif

// A package folder holding a copy of the built module, "config.ini" and an image.
class ZorletHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(ProgramFolder() + ZORLET_MODULE, dir.File(ZORLET_MODULE));
        dir.Write("config.ini", "HubVID=0A1B\r\nHubPID=1234\r\nHubFWName=fw.bin\r\nPort=1\r\nLevel=1\r\n");
        dir.Write("fw.bin", std::string(4096, '\xff'));
        ASSERT_TRUE(host.Load(dir.File(ZORLET_MODULE)));
    }
    std::string Log() const { return dir.Read("info.txt"); }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    TestFolder dir;
    PluginHost host;
};

TEST_F(ZorletHostTest, StartAndEndWriteTheLogBesideTheModule) {
    ASSERT_TRUE(host.Initialize());
    std::string log = Log();
    std::regex header(R"(^\[\d{4}-[1-9]\d?-[1-9]\d?, \d{1,2}:\d{1,2}:\d{1,2}\]  In VQ_Initialize, ---> Enter)");
    EXPECT_TRUE(std::regex_search(log, header)) << log;
    std::regex version(R"(In GetDllInfo, Dll Version:1\.0\.0\.1 Build Date:\d{4}-\d\d-\d\d,\d\d:\d\d)");
    EXPECT_TRUE(std::regex_search(log, version)) << log;
    EXPECT_NE(log.find("In VQ_Initialize, HubFWName is " + dir.File("fw.bin") + kEol), std::string::npos);
    EXPECT_NE(log.find(std::string("In VQ_Initialize, <--- Exit,Success") + kEol), std::string::npos);
    host.Finalize();
}

TEST_F(ZorletHostTest, DeviceOperationsCheckTheRecordAndReportHonestly) {
    ASSERT_TRUE(host.Initialize());
    VqFwInfo info = PluginHost::NewInfo();
    EXPECT_FALSE(host.GetVersionFromFwBin(info));
    EXPECT_EQ(std::u16string(info.szIcName), u"Corvane Hub");
    EXPECT_NE(std::u16string(info.szMessage), u"host text");

    info = PluginHost::NewInfo();
    info.cbSize = 2136;
    EXPECT_FALSE(host.GetVersionFromDevice(info));
    EXPECT_EQ(std::u16string(info.szMessage), u"The size of the structure is incorrect!");
    info.cbSize = 2138;
    EXPECT_FALSE(host.UpdateFW(info, nullptr));
    EXPECT_EQ(std::u16string(info.szMessage), u"The size of the structure is incorrect!");

    // Without a progress function the update is refused before anything is set up: no
    // working objects, nothing sent, and (as for a wrong size) no exit line.
    info = PluginHost::NewInfo();
    const size_t before = Log().size();
    EXPECT_FALSE(host.UpdateFW(info, nullptr));
    EXPECT_EQ(std::u16string(info.szMessage), u"The pfnUpdateProgress is NULL!");
    EXPECT_EQ(Log().substr(before).find("InitDevFlow"), std::string::npos);
    host.Finalize();
}

TEST_F(ZorletHostTest, SecondInitializeDoublesLinesAndReloadTruncates) {
    ASSERT_TRUE(host.Initialize());
    ASSERT_TRUE(host.Initialize());
    VqFwInfo info = PluginHost::NewInfo();
    host.GetVersionFromFwBin(info);
    EXPECT_EQ(Count(Log(), "In VQ_GetVersionFromFwBin, ---> Enter"), 2);
    host.Finalize();
    // After VQ_Finalize nothing is logged until the next VQ_Initialize.
    host.GetVersionFromFwBin(info);
    EXPECT_EQ(Count(Log(), "In VQ_GetVersionFromFwBin, ---> Enter"), 2);

    // A new load of the module (as a new run of the host) starts the log afresh.
    host.Unload();
    ASSERT_TRUE(host.Load(dir.File(ZORLET_MODULE)));
    ASSERT_TRUE(host.Initialize());
    EXPECT_EQ(Count(Log(), "---> Enter"), 1) << Log();
    host.Finalize();
}

TEST_F(ZorletHostTest, BadPackagesFailCleanly) {
    struct Case {
        const char* name;
        void (*arrange)(TestFolder&);
        const char* expected;
    } cases[] = {
        {"no config", [](TestFolder& d) { fs::remove(d.File("config.ini")); }, "Load Config.ini Fail"},
        {"config is a folder",
         [](TestFolder& d) {
             fs::remove(d.File("config.ini"));
             fs::create_directory(d.File("config.ini"));
         },
         "Load Config.ini Fail"},
        {"garbage config", [](TestFolder& d) { d.Write("config.ini", std::string("\x01\x00\xfe=\r\r\x1a", 7)); },
         "Load Value Fail"},
        {"no image", [](TestFolder& d) { fs::remove(d.File("fw.bin")); }, "FW File is Not Exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.Unload();
        TestFolder pkg;
        fs::copy_file(dir.File(ZORLET_MODULE), pkg.File(ZORLET_MODULE));
        pkg.Write("config.ini", dir.Read("config.ini"));
        pkg.Write("fw.bin", "x");
        c.arrange(pkg);
        ASSERT_TRUE(host.Load(pkg.File(ZORLET_MODULE)));
        EXPECT_FALSE(host.Initialize());
        EXPECT_NE(pkg.Read("info.txt").find(c.expected), std::string::npos) << pkg.Read("info.txt");
        host.Unload();
    }
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The plug-in finds its own folder however the host named the module: loaded by a relative
// path, with the host's current directory moved elsewhere before VQ_Initialize, from folders
// whose names lie outside the ANSI code page (Windows takes them from its wide calls).
TEST(ZorletFolderTest, TheModuleFindsItsFolderWhateverItsNameAndTheLoadPath) {
    std::string image(0x8000, '\xff');  // version 01.10 where the selector says
    image[0x7F5E] = 0x01;
    image[0x7F5F] = 0x10;
    const fs::path start = fs::current_path();
    for (const std::u8string& name : {std::u8string(u8"plain"), std::u8string(u8"Zo\u00EB"),
                                     std::u8string(u8"\u0141\u00F3d\u017A_\u65E5\u672C")}) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        TestFolder root;
        const fs::path pkg = fs::path(root.Path()) / fs::path(name);
        fs::create_directory(pkg);
        // A name not found beside the test program, where Windows looks first for a relative
        // name, so the load finds the copy in the current directory.
        const std::string module = std::string("ZorletCopy") + plat::LibrarySuffix();
        fs::copy_file(fs::path(ProgramFolder() + ZORLET_MODULE), pkg / module);
        WriteFile(pkg / "config.ini", "HubVID=0A1B\r\nHubPID=1234\r\nHubFWName=fw.bin\r\nPort=1\r\nLevel=1\r\n");
        WriteFile(pkg / "fw.bin", image);

        PluginHost host;
        fs::current_path(pkg);
        const bool loaded = host.Load(std::string(".") + plat::PathSeparator() + module);
        fs::current_path(root.Path());
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(host.Initialize());
        VqFwInfo info = PluginHost::NewInfo();
        EXPECT_TRUE(host.GetVersionFromFwBin(info));
        EXPECT_EQ(info.nVersion[1], 10);
        host.Finalize();
        host.Unload();
        fs::current_path(start);

        const std::string log = ReadFile(pkg / "info.txt");
        EXPECT_NE(log.find("In VQ_Initialize, <--- Exit,Success"), std::string::npos) << log;
        EXPECT_NE(log.find(Utf8(fs::path(name) / "fw.bin")), std::string::npos) << log;
        EXPECT_NE(log.find("In VQ_GetVersionFromFwBin, Bin Version is 01.10"), std::string::npos) << log;
    }
}

TEST(ZorletLoadTest, AFileThatIsNoLibraryIsRefused) {
    TestFolder dir;
    dir.Write(ZORLET_MODULE, "not a library");
    PluginHost host;
    EXPECT_FALSE(host.Load(dir.File(ZORLET_MODULE)));
}

}  // namespace
