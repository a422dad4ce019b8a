/*
 * Drives the plug-in's exported entry points (VQ_Initialize, VQ_Finalize, VQ_UpdateFW and the
 * version getters) against a FakeHost installed in place of the system, with a TestFolder as the
 * plug-in's folder. The fixture points the fake module path into that folder, so VQ_Initialize
 * reads config.ini and the firmware image from there, and a CaptureResponder records every log
 * line for exact checks. A successful VQ_Initialize fills globals such as g_settings, g_strFwPath
 * and g_wstrIcName, which the later exports read; TearDown calls VQ_Finalize so each test ends
 * released. The tests cover success, each failure's text, where HubFWName may point, exceptions,
 * null or wrong-size records and the version-number decoding.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Msg.h"
#include "plugin/api/DeviceOperations.h"
#include "plugin/api/Exports.h"
#include "plugin/api/PluginState.h"
#include "tests/support/CaptureResponder.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestFolder.h"

namespace {

// Holds every key the failure rows treat as required; tests append optional keys to it.
const char* kGoodConfig = "HubVID=0A1B\nHubPID=1234\nHubFWName=fw.bin\nPort=1\nLevel=1\n";

// The record's text fields are NUL-terminated, so these read only up to the terminator.
std::u16string IcName(const VqFwInfo& info) { return std::u16string(info.szIcName); }
std::u16string Message(const VqFwInfo& info) { return std::u16string(info.szMessage); }

// cbSize defaults to the size the exports accept. Both text fields start as "host text" so a test
// can tell whether an export wrote them, and the zeroed record supplies the terminator.
VqFwInfo NewInfo(uint64_t size = kVqFwInfoSize) {
    VqFwInfo info{};
    info.cbSize = size;
    std::u16string mark = u"host text";
    std::copy(mark.begin(), mark.end(), info.szIcName);
    std::copy(mark.begin(), mark.end(), info.szMessage);
    return info;
}

class InitializeTest : public ::testing::Test {
public:
    void SetUp() override {
        // The module path decides the plug-in folder, so VQ_Initialize looks for config.ini and
        // the image in dir.
        host.modulePath = dir.File(std::string("Zorlet") + plat::LibrarySuffix());
        host.lastWrite = MakeFileTime(2021, 3, 1, 20, 15);
        // Clears responders left by earlier tests, so only capture sees this test's lines.
        CMsg::GetInstance()->RemoveAllResponders();
        CMsg::GetInstance()->AddResponder(&capture);
        // The display name survives between tests, and Initialize keeps it when FirmwareName is
        // absent, so it is reset here.
        g_wstrIcName = u"Corvane Hub";
    }
    // Runs even when a test stops early on an ASSERT, so the next test starts without plug-in
    // objects.
    void TearDown() override { VQ_Finalize(nullptr); }

    bool Initialize() {
        void* slot = nullptr;
        return VQ_Initialize(&slot);
    }
    std::vector<std::string> Bodies(const char* place) const {
        std::vector<std::string> out;
        std::string prefix = std::string("In ") + place + ", ";
        // rfind from position 0 tests whether the body starts with the prefix; the "In <place>, "
        // prefix is then cut from each match.
        for (const std::string& b : capture.Bodies())
            if (b.rfind(prefix, 0) == 0) out.push_back(b.substr(prefix.size()));
        return out;
    }

    TestFolder dir;
    TestFolder outside;  // beside the plug-in folder, not in it
    FakeHost host;
    CaptureResponder capture;
};

TEST_F(InitializeTest, SucceedsAndLogsEachStep) {
    // The optional keys are read as hex, so 0C0D becomes 0x0C0D.
    dir.Write("config.ini", std::string(kGoodConfig) + "FirmwareName=Front Hub\nOldHubDev=1\nHubVID2=0C0D\nHubPID2=0E0F\n");
    dir.Write("fw.bin", "image");
    ASSERT_TRUE(Initialize());
    // The exact list means VQ_Initialize logs nothing else on success, and the image path is
    // logged joined to the plug-in folder.
    EXPECT_EQ(Bodies("VQ_Initialize"),
              (std::vector<std::string>{"---> Enter\n", "HubFWName is " + dir.File("fw.bin") + "\n",
                                        "New FirmwareName is Front Hub\n", "<--- Exit,Success\n"}));
    // The file's last write at 20:15 UTC on 1 March shows eight hours ahead.
    EXPECT_TRUE(capture.Has("GetDllInfo", "Dll Version:1.2.3.4 Build Date:2021-03-02,04:15\n"));
    EXPECT_EQ(g_settings.nHubVID, 0x0A1Bu);
    EXPECT_EQ(g_settings.nHubPID, 0x1234u);
    EXPECT_EQ(g_settings.nOldHubDev, 1u);
    EXPECT_EQ(g_settings.nHubVID2, 0x0C0Du);
    EXPECT_EQ(g_settings.nHubPID2, 0x0E0Fu);
    EXPECT_EQ(g_strFwPath, dir.File("fw.bin"));
    EXPECT_EQ(g_wstrIcName, u"Front Hub");
    // Optional keys that are missing are only logged.
    EXPECT_TRUE(capture.Has("CConfig_Dll::GetValueHex", "Can not find suit KernelVersion value\n"));
}

TEST_F(InitializeTest, EveryFailureRowEndsFalseWithItsText) {
    struct Case {
        std::string name;
        std::function<void(InitializeTest&)> arrange;
        std::vector<std::pair<std::string, std::string>> lines;  // place, text
    };
    std::string config = dir.File("config.ini");
    std::vector<Case> cases = {
        {"own file not found", [](InitializeTest& t) { t.host.findError = 2; },
         {{"GetDllInfo", "INVALID HANDLE VALUE,Last Error Code is 0x00000002\n"},
          {"VQ_Initialize", "Get Dll Version Fail\n"}}},
        {"file time not convertible",
         [](InitializeTest& t) {
             // A tick count with the top bit set, which the converter refuses, so GetDllInfo logs
             // the fake's last error 0x57 as eight hex digits.
             t.host.lastWrite = 0x8000000000000001ull;
             t.host.lastError = 0x57;
         },
         {{"GetDllInfo", "Get System Time Fail,Last Error Code is 0x00000057\n"},
          {"VQ_Initialize", "Get Dll Version Fail\n"}}},
        {"no version record", [](InitializeTest& t) { t.host.hasVersion = false; },
         {{"VQ_Initialize", "Get Dll Version Fail\n"}}},
        {"config.ini missing", [](InitializeTest&) {},
         {{"CConfig_Dll::LoadUserSetting", "File is not exist,strPath is " + config + "\n"},
          {"VQ_Initialize", "Load Config.ini Fail\n"}}},
        {"config.ini is a folder",
         [](InitializeTest& t) { std::filesystem::create_directory(t.dir.File("config.ini")); },
         {{"VQ_Initialize", "Load Config.ini Fail\n"}}},
        {"required key missing",
         [](InitializeTest& t) { t.dir.Write("config.ini", "HubVID=1\nHubPID=2\nPort=1\nLevel=1\n"); },
         {{"CConfig_Dll::GetValue", "Can not find suit HubFWName value\n"}, {"VQ_Initialize", "Load Value Fail\n"}}},
        {"blank before = hides HubPID",
         [](InitializeTest& t) { t.dir.Write("config.ini", "HubPID =2\nHubVID=1\nHubFWName=fw.bin\nPort=1\nLevel=1\n"); },
         {{"CConfig_Dll::GetValueHex", "Can not find suit HubPID value\n"}, {"VQ_Initialize", "Load Value Fail\n"}}},
        {"binary garbage config",
         [](InitializeTest& t) { t.dir.Write("config.ini", std::string("\x00\xff\x1a\r\r\n=\x80", 8)); },
         {{"VQ_Initialize", "Load Value Fail\n"}}},
        {"image missing", [](InitializeTest& t) { t.dir.Write("config.ini", kGoodConfig); },
         {{"VQ_Initialize", "FW File is Not Exist,FwPath is " + dir.File("fw.bin") + "\n"}}},
    };
    // An image name that leaves the plug-in folder is refused, even when the file it names
    // exists (the folder's own image is there too).
    const std::string outsideImage = outside.File("fw.bin");
    const std::string insideByAbsolutePath = dir.File("fw.bin");
    // Two of these names lead to the folder's own fw.bin ("sub/../fw.bin" and the absolute path)
    // and are still refused. So the form of the name is judged, not only where it leads.
    std::vector<std::string> names = {"../fw.bin", "sub/../fw.bin", outsideImage, insideByAbsolutePath};
    std::error_code linkError;
    // A throwaway link, whose target need not exist, shows whether the system lets the test make
    // links.
    std::filesystem::create_symlink(outside.File("probe"), outside.File("probe.link"), linkError);
    if (!linkError) names.push_back("link.bin");  // where the system lets the test make links
    for (const std::string& name : names) {
        cases.push_back({"HubFWName " + name,
                         [name](InitializeTest& t) {
                             t.outside.Write("fw.bin", "image");
                             t.dir.Write("fw.bin", "image");
                             // The file each name points at exists, so every refusal comes from
                             // the name and not from a missing image.
                             t.dir.Write("sub/fw.bin", "image");
                             // A link inside the folder to a file outside it.
                             std::error_code ec;
                             // create_symlink fails on an existing name, so the previous case's
                             // link is removed first. The error_code forms report failures instead
                             // of throwing.
                             std::filesystem::remove(t.dir.File("link.bin"), ec);
                             std::filesystem::create_symlink(t.outside.File("fw.bin"), t.dir.File("link.bin"), ec);
                             t.dir.Write("config.ini", "HubVID=0A1B\nHubPID=1234\nHubFWName=" + name +
                                                           "\nPort=1\nLevel=1\n");
                         },
                         {{"VQ_Initialize", "HubFWName is not a file in the plug-in folder,HubFWName is " + name + "\n"}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all also clears the folder left by the "config.ini is a folder" row, which is why
        // the missing-file row needs no arrangement.
        std::filesystem::remove_all(dir.File("config.ini"));
        host = FakeHost();  // fresh answers, still installed
        plat::SetHost(&host);
        // Assigning a new FakeHost wiped the fields SetUp set, so they are set again.
        host.modulePath = dir.File(std::string("Zorlet") + plat::LibrarySuffix());
        host.lastWrite = MakeFileTime(2021, 3, 1, 20, 15);
        c.arrange(*this);
        capture.messages.clear();
        EXPECT_FALSE(Initialize());
        for (const auto& [place, text] : c.lines) EXPECT_TRUE(capture.Has(place, text)) << text;
        // Each failure must end with the failure exit as the last line logged.
        EXPECT_EQ(capture.Bodies().back(), "In VQ_Initialize, <--- Exit,Fail\n");
        for (const auto& l : capture.messages) {
            // Every failure line other than the exit line must be logged at level 3.
            if (l.text.find("Fail") != std::string::npos && l.text.find("Exit") == std::string::npos) {
                EXPECT_EQ(l.level, 3) << l.text;
            }
        }
        VQ_Finalize(nullptr);
        CMsg::GetInstance()->AddResponder(&capture);
    }
}

TEST_F(InitializeTest, HubFWNameMayNameAFileInASubfolder) {
    dir.Write("images/fw.bin", "image");
    dir.Write("config.ini", "HubVID=0A1B\nHubPID=1234\nHubFWName=images/fw.bin\nPort=1\nLevel=1\n");
    ASSERT_TRUE(Initialize());
    EXPECT_EQ(g_strFwPath, dir.File("images/fw.bin"));
}

// A host on which every path to a file named "fw.bin" leads to `target`: a link or junction
// that the C library does not report (Windows), which only the system's own answer reveals.
// With `unresolvable` the system resolves nothing (a network or virtual drive that cannot).
class RedirectingHost : public FakeHost {
public:
    std::u16string target;
    bool unresolvable = false;
    // Any path whose last part is fw.bin resolves to target, and other paths resolve as in
    // FakeHost. With unresolvable set, nothing resolves.
    bool FinalPathW(const std::u16string& path, std::u16string& out) override {
        if (unresolvable) return false;
        if (std::filesystem::path(path).filename() == "fw.bin") {
            out = target;
            return true;
        }
        return FakeHost::FinalPathW(path, out);
    }
};

// The config always names fw.bin; only where FinalPathW says it leads decides whether it is
// accepted.
TEST_F(InitializeTest, HubFWNameIsJudgedByWhereTheSystemTakesIt) {
    outside.Write("fw.bin", "image");
    dir.Write("fw.bin", "image");
    dir.Write("config.ini", kGoodConfig);
    struct Case {
        const char* name;
        bool leadsOut;
        bool unresolvable;
    } cases[] = {
        {"leads out of the folder", true, false},
        {"stays in the folder", false, false},
        // The folder's file system cannot name final paths: judged as std::filesystem sees it.
        {"nothing resolvable", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool leadsOut = c.leadsOut;
        {
            RedirectingHost redirecting;  // installed while it lives
            // Copies the fixture's fake answers, so only path resolution differs.
            redirecting.modulePath = host.modulePath;
            redirecting.lastWrite = host.lastWrite;
            const std::string target = leadsOut ? outside.File("fw.bin") : dir.File("fw.bin");
            ASSERT_TRUE(redirecting.FakeHost::FinalPathW(plat::Utf8ToUtf16(target), redirecting.target));
            redirecting.unresolvable = c.unresolvable;
            capture.messages.clear();
            // Initialize succeeds exactly when the name stays in the folder.
            EXPECT_EQ(Initialize(), !leadsOut);
            EXPECT_EQ(capture.Has("VQ_Initialize", "HubFWName is not a file in the plug-in folder,HubFWName is fw.bin\n"),
                      leadsOut);
            VQ_Finalize(nullptr);
            CMsg::GetInstance()->AddResponder(&capture);
        }
        // The RedirectingHost is gone at the block's end, so the fixture's host is installed again
        // for the next case and for TearDown.
        plat::SetHost(&host);
    }
}

// An image whose version sits where the selector says (0x7F5E), 01.10.
std::string VersionedImage() {
    std::string image(0x8000, '\xff');
    // The bytes 0x01 and 0x10 give the version 1.10, which the check of nVersion[1] after the
    // failed update relies on.
    image[0x7F5E] = 0x01;
    image[0x7F5F] = 0x10;
    return image;
}

// A standard exception whose text must appear in the export's log line.
int ThrowingProgress(int) { throw std::runtime_error("host callback"); }

TEST_F(InitializeTest, NoExceptionLeavesAnExport) {
    // The system fails under the start: a failure result and a log line, never a throw.
    host.throwOnModulePath = true;
    EXPECT_FALSE(Initialize());
    EXPECT_TRUE(capture.Has("VQ_Initialize", "Unexpected exception,module path unavailable\n"));
    host.throwOnModulePath = false;

    // A progress function that throws in the middle of an update: the update fails and its
    // working objects are gone.
    dir.Write("config.ini", kGoodConfig);
    dir.Write("fw.bin", VersionedImage());
    ASSERT_TRUE(Initialize());
    VqFwInfo info = NewInfo();
    EXPECT_FALSE(VQ_UpdateFW(&info, &ThrowingProgress));
    EXPECT_TRUE(capture.Has("VQ_UpdateFW", "Unexpected exception,host callback\n"));
    // The failed update must release its working objects, so later calls do not find them.
    EXPECT_EQ(g_pDev, nullptr);
    EXPECT_EQ(g_pDevFinder, nullptr);
    EXPECT_EQ(g_pproperty, nullptr);
    EXPECT_EQ(g_pFlow, nullptr);
    // The plug-in still works afterwards.
    info = NewInfo();
    EXPECT_TRUE(VQ_GetVersionFromFwBin(&info));
    EXPECT_EQ(info.nVersion[1], 10);
}

TEST_F(InitializeTest, NullRecordsAreRefused) {
    dir.Write("config.ini", kGoodConfig);
    dir.Write("fw.bin", VersionedImage());
    ASSERT_TRUE(Initialize());
    // A null record must stop each export in CheckInfoSize, before any device object is made, so
    // g_pDev stays null.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"VQ_GetVersionFromFwBin", [] { return VQ_GetVersionFromFwBin(nullptr); }},
        {"VQ_GetVersionFromDevice", [] { return VQ_GetVersionFromDevice(nullptr); }},
        {"VQ_UpdateFW", [] { return VQ_UpdateFW(nullptr, &ThrowingProgress); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        capture.messages.clear();
        EXPECT_FALSE(call());
        EXPECT_TRUE(capture.Has("CheckInfoSize", "VqFwInfo is NULL\n"));
        EXPECT_EQ(g_pDev, nullptr);
    }
}

TEST_F(InitializeTest, ModuleWithoutSeparatorEndsBeforeLogging) {
    host.modulePath = "Zorlet.so";
    // Without a separator no folder can be found, and Initialize fails before even its Enter line.
    EXPECT_FALSE(Initialize());
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(InitializeTest, DisplayNameRulesAndRecordSizeCheck) {
    dir.Write("fw.bin", "image");
    // Removing FirmwareName later keeps the earlier display name.
    dir.Write("config.ini", std::string(kGoodConfig) + "FirmwareName=Side Hub\n");
    ASSERT_TRUE(Initialize());
    dir.Write("config.ini", kGoodConfig);
    // The second Initialize has no FirmwareName, and the earlier display name is kept.
    ASSERT_TRUE(Initialize());
    EXPECT_EQ(g_wstrIcName, u"Side Hub");

    // One below and one above the expected size both fail with the size message, yet the display
    // name is still copied into the record.
    for (uint64_t size : {kVqFwInfoSize - 1, kVqFwInfoSize + 1}) {
        VqFwInfo info = NewInfo(size);
        EXPECT_FALSE(VQ_GetVersionFromFwBin(&info));
        EXPECT_EQ(Message(info), u"The size of the structure is incorrect!");
        EXPECT_EQ(IcName(info), u"Side Hub");
    }
    // A name of 32 characters or more is never copied.
    std::string longName(32, 'N');
    dir.Write("config.ini", std::string(kGoodConfig) + "FirmwareName=" + longName + "\n");
    ASSERT_TRUE(Initialize());
    // The wrong size makes UpdateFW fail while it still writes the name when the name fits. So the
    // unchanged "host text" shows the 32-character name was not copied.
    VqFwInfo info = NewInfo(kVqFwInfoSize - 1);
    EXPECT_FALSE(VQ_UpdateFW(&info, nullptr));
    EXPECT_EQ(IcName(info), u"host text");
    // 31 characters fit with the terminator.
    g_wstrIcName = std::u16string(31, u'M');
    EXPECT_FALSE(VQ_UpdateFW(&info, nullptr));
    EXPECT_EQ(IcName(info), std::u16string(31, u'M'));
}

// Each byte's two hex digits are read as a decimal number up to the first digit above 9. For
// example, 0x12 gives 12, 0x1A gives 1, 0xA5 gives 0 and 0x99 gives 99.
TEST(VersionNumbersTest, BytesReadAsHexDigitsThenDecimal) {
    struct Case {
        uint16_t word;
        int32_t major, minor;
    } cases[] = {{0x0102, 1, 2}, {0x1A2B, 1, 2}, {0x1209, 12, 9}, {0xA5A5, 0, 0}, {0x0110, 1, 10}, {0x9999, 99, 99}};
    for (const Case& c : cases) {
        VqFwInfo info{};
        // Preset so the test shows FillVersion zeroes the last two fields.
        info.nVersion[2] = info.nVersion[3] = 7;
        FillVersion(&info, c.word);
        EXPECT_EQ(info.nVersion[0], c.major) << std::hex << c.word;
        EXPECT_EQ(info.nVersion[1], c.minor) << std::hex << c.word;
        EXPECT_EQ(info.nVersion[2], 0);
        EXPECT_EQ(info.nVersion[3], 0);
    }
}

}  // namespace
