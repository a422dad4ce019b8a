// The package check and the installer's settings on generated package folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/Msg.h"
#include "installer/core/MpThread.h"
#include "installer/core/VerifiedPackage.h"
#include "installer/sign/PackageSigner.h"
#include "installer/startup/PackageCheck.h"
#include "platform/Directory.h"
#include "platform/Host.h"
#include "tests/support/CaptureResponder.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestFolder.h"

namespace {

constexpr char kSettings[] = "PackageVersion=1.2.0.0\r\nLogoType=2\r\nHubVID=0x1234\r\n";

// A package folder whose program is "Updeck" in it, with a signed "config.ini".
class PackageCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.modulePath = dir.Path() + "Updeck.exe";
        CMsg::GetInstance()->AddResponder(&log);
        plat::GetCurrentDir(previousDir);
    }
    void TearDown() override {
        CMsg::GetInstance()->RemoveResponder(&log);
        plat::SetCurrentDir(previousDir);
    }
    void WriteSigned(const std::string& settings) {
        if (std::string(UPDECK_TEST_PRIVATE_KEY).empty()) GTEST_SKIP() << "no development key in this build";
        dir.Write("config.ini", settings);
        ASSERT_EQ(CPackageSigner::Sign(UPDECK_TEST_PRIVATE_KEY, dir.File("config.ini"), dir.File("Updeck.sig")), "");
    }
    bool Missing(const std::string& name) const {
        return log.Has("CUpdeckDlg::CheckConfigValid", "Sig File is not exist,Path is " + dir.File(name) + "\n");
    }

    TestFolder dir;
    FakeHost host;
    CaptureResponder log;
    std::string previousDir;
};

TEST_F(PackageCheckTest, SignedPackagePassesAndBecomesTheCurrentDirectory) {
    WriteSigned(kSettings);
    EXPECT_TRUE(CPackageCheck::CheckConfigValid(dir.Path()));
    std::string current;
    plat::GetCurrentDir(current);
    EXPECT_EQ(current + plat::PathSeparator(), dir.Path());
}

TEST_F(PackageCheckTest, RefusedPackages) {
    struct Case {
        const char* what;
        void (*spoil)(const TestFolder&);
        const char* missing;  // the file the log names, or null
    };
    const Case cases[] = {
        {"no signature", [](const TestFolder& d) { std::remove(d.File("Updeck.sig").c_str()); }, "Updeck.sig"},
        {"no settings", [](const TestFolder& d) { std::remove(d.File("config.ini").c_str()); }, "config.ini"},
        {"a folder named config.ini",
         [](const TestFolder& d) {
             std::remove(d.File("config.ini").c_str());
             d.Write(std::string("config.ini") + plat::PathSeparator() + "x", "");
         },
         "config.ini"},
        {"one byte changed", [](const TestFolder& d) { d.Write("config.ini", "PackageVersion=1.2.0.1\r\nLogoType=2\r\nHubVID=0x1234\r\n"); },
         nullptr},
        {"line ends converted", [](const TestFolder& d) { d.Write("config.ini", "PackageVersion=1.2.0.0\nLogoType=2\nHubVID=0x1234\n"); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder folder;
        host.modulePath = folder.Path() + "Updeck.exe";
        if (std::string(UPDECK_TEST_PRIVATE_KEY).empty()) GTEST_SKIP() << "no development key in this build";
        folder.Write("config.ini", kSettings);
        ASSERT_EQ(CPackageSigner::Sign(UPDECK_TEST_PRIVATE_KEY, folder.File("config.ini"), folder.File("Updeck.sig")), "");
        c.spoil(folder);
        log.messages.clear();
        EXPECT_FALSE(CPackageCheck::CheckConfigValid(folder.Path()));
        if (c.missing) {
            EXPECT_TRUE(log.Has("CUpdeckDlg::CheckConfigValid",
                                "Sig File is not exist,Path is " + folder.File(c.missing) + "\n"));
        }
        plat::SetCurrentDir(previousDir);  // so that the folder can go
    }
}

TEST_F(PackageCheckTest, SettingsAndThePackageVersionText) {
    struct Case {
        const char* settings;
        const char* version;
        int logoType;
        const char* label;
    };
    const Case cases[] = {
        {"PackageVersion=1.2.0.0\r\nLogoType=2\r\n", "1.2.0.0", 2, "Package Version:1.2.0.0"},
        {"PackageVersion=0\r\nLogoType=1\r\n", "N/A", 1, "Package Version:N/A"},
        {"LogoType=7\r\n", "N/A", 7, "Package Version:N/A"},
        {"PackageVersion=\r\nLogoType=x\r\n", "", 0, "Package Version:N/A"},
        {"PackageVersion= 1.0\r\nLogoType=-2junk\r\n", " 1.0", -2, "Package Version: 1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        dir.Write("config.ini", c.settings);
        InstallerSettings settings = CPackageCheck::ReadSettings();
        EXPECT_EQ(settings.strPackageVersion, c.version);
        EXPECT_EQ(settings.nLogoType, c.logoType);
        EXPECT_EQ(CPackageCheck::PackageVersionText(settings), c.label);
    }
    EXPECT_EQ(CPackageCheck::PackageVersionText(InstallerSettings{}), "Package Version:N/A") << "not read yet";
}

// Packages signed whole: the check compares every listed file and tells the worker the list;
// a package signed the old way passes and says that its files are not covered.
class FileListCheckTest : public PackageCheckTest {
protected:
    void SetUp() override {
        PackageCheckTest::SetUp();
        if (std::string(UPDECK_TEST_PRIVATE_KEY).empty()) GTEST_SKIP() << "no development key in this build";
    }
    void TearDown() override {
        ClearVerifiedPackage();  // no check's verdict reaches the next test
        PackageCheckTest::TearDown();
    }
    // A package: settings, an image, a plug-in stand-in in a subfolder; signed whole.
    void Make(TestFolder& folder) {
        folder.Write("config.ini", kSettings);
        folder.Write("fw.bin", std::string(300, '\x11'));
        folder.Write(std::string("sub") + plat::PathSeparator() + "p" + plat::LibrarySuffix(), "plug-in");
        const std::string& path = folder.Path();
        ASSERT_EQ(CPackageSigner::SignPackage(UPDECK_TEST_PRIVATE_KEY, path.substr(0, path.size() - 1)), "");
    }
    // `settings` with its list lines moved to the top.
    static std::string ListFirst(const std::string& settings) {
        const size_t list = settings.find("UpdeckFileCount=");
        return settings.substr(list) + settings.substr(0, list);
    }
    // Signs `settings` the old way (the file alone) after the files were listed.
    static void ResignAlone(const TestFolder& folder, const std::string& settings) {
        folder.Write("config.ini", settings);
        ASSERT_EQ(CPackageSigner::Sign(UPDECK_TEST_PRIVATE_KEY, folder.File("config.ini"), folder.File("Updeck.sig")), "");
    }
};

TEST_F(FileListCheckTest, EveryListedFileMustMatch) {
    const std::string so = plat::LibrarySuffix();
    const std::string sub = std::string("sub") + plat::PathSeparator();
    struct Case {
        const char* what;
        void (*spoil)(const TestFolder&);
        std::string reasonStart;  // "" for a package that passes
    };
    const std::vector<Case> cases = {
        {"untouched", [](const TestFolder&) {}, ""},
        {"an unlisted file added", [](const TestFolder& d) { d.Write("notes.txt", "x"); }, ""},
        {"the log and state files written", [](const TestFolder& d) { d.Write("info.txt", "x"); d.Write("hub.state", "x"); }, ""},
        {"image changed", [](const TestFolder& d) { d.Write("fw.bin", "other"); }, "fw.bin: its SHA-256 differs"},
        {"plug-in removed", [](const TestFolder& d) { std::filesystem::remove(d.File(std::string("sub") + plat::PathSeparator() + "p" + plat::LibrarySuffix())); },
         "sub/p" + so + ": "},
        {"image replaced by a folder",
         [](const TestFolder& d) {
             std::filesystem::remove(d.File("fw.bin"));
             d.Write(std::string("fw.bin") + plat::PathSeparator() + "x", "");
         },
         "fw.bin: "},
        {"a count that does not match",
         [](const TestFolder& d) {
             std::string settings = d.Read("config.ini");
             settings.replace(settings.find("UpdeckFileCount=2"), 17, "UpdeckFileCount=3");
             ResignAlone(d, settings);
         },
         "the signed file list in \"config.ini\" is invalid: the file count 3"},
        {"a path leaving the package",
         [](const TestFolder& d) {
             std::string settings = d.Read("config.ini");
             settings.replace(settings.find(" fw.bin"), 7, " ../fw.bin");
             ResignAlone(d, settings);
         },
         "the signed file list in \"config.ini\" is invalid: a listed path is not a plain relative path: ../fw.bin"},
        // A byte-order mark is no part of the first key for any reader of "config.ini".
        {"the list first, behind a byte-order mark",
         [](const TestFolder& d) { ResignAlone(d, "\xEF\xBB\xBF" + ListFirst(d.Read("config.ini"))); }, ""},
        {"signed again whole after that",
         [](const TestFolder& d) {
             d.Write("config.ini", "\xEF\xBB\xBF" + ListFirst(d.Read("config.ini")));
             const std::string& path = d.Path();
             ASSERT_EQ(CPackageSigner::SignPackage(UPDECK_TEST_PRIVATE_KEY, path.substr(0, path.size() - 1)), "");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder folder;
        Make(folder);
        c.spoil(folder);
        log.messages.clear();
        std::string reason;
        const bool passed = CPackageCheck::CheckConfigValid(folder.Path(), &reason);
        plat::SetCurrentDir(previousDir);
        VerifiedPackage verified;
        const PackageTrust trust = GetVerifiedPackage(folder.Path(), verified);
        if (c.reasonStart.empty()) {
            EXPECT_TRUE(passed) << reason;
            ASSERT_EQ(trust, PackageTrust::Verified);
            EXPECT_TRUE(verified.list.Present());
            EXPECT_EQ(verified.list.Files().size(), 2u);
        } else {
            EXPECT_FALSE(passed);
            EXPECT_EQ(trust, PackageTrust::Refused) << "a refused package leaves the worker nothing";
            EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
        }
    }
}

// Where letter case makes no other file, "CONFIG.INI" is the settings file and "UPDECK.SIG"
// the signature: signing whole lists neither, so the package it signs passes.
TEST_F(FileListCheckTest, SettingsAndSignatureInAnotherLetterCase) {
    if (!plat::FileNamesIgnoreCase()) GTEST_SKIP() << "letter case makes other files here";
    dir.Write("CONFIG.INI", kSettings);
    dir.Write("UPDECK.SIG", "an old signature");
    dir.Write("fw.bin", std::string(300, '\x11'));
    const std::string& path = dir.Path();
    ASSERT_EQ(CPackageSigner::SignPackage(UPDECK_TEST_PRIVATE_KEY, path.substr(0, path.size() - 1)), "");
    std::string reason;
    EXPECT_TRUE(CPackageCheck::CheckConfigValid(dir.Path(), &reason)) << reason;
    VerifiedPackage verified;
    ASSERT_EQ(GetVerifiedPackage(dir.Path(), verified), PackageTrust::Verified);
    EXPECT_EQ(verified.list.Files().size(), 1u);
}

TEST_F(FileListCheckTest, AnOldStylePackagePassesAndSaysItsFilesAreNotCovered) {
    ResignAlone(dir, kSettings);
    EXPECT_TRUE(CPackageCheck::CheckConfigValid(dir.Path()));
    EXPECT_TRUE(log.Has("CUpdeckDlg::CheckConfigValid",
                        "No File List,the package's files are not covered by its signature\n"));
    VerifiedPackage verified;
    ASSERT_EQ(GetVerifiedPackage(dir.Path(), verified), PackageTrust::Verified);
    EXPECT_FALSE(verified.list.Present());
    EXPECT_EQ(GetVerifiedPackage(dir.File("other"), verified), PackageTrust::Refused) << "another folder is not verified";
}

TEST_F(FileListCheckTest, AConfigFileAboveOneMebibyteIsRefusedUnread) {
    Make(dir);
    std::filesystem::resize_file(dir.File("config.ini"), 2ull << 30);  // sparse
    std::string reason;
    EXPECT_FALSE(CPackageCheck::CheckConfigValid(dir.Path(), &reason));
    EXPECT_TRUE(log.Has("CVerifyCrt::IsValidFwWithKey", "Reason is " + plat::FileErrorText(plat::kErrorFileTooLarge) + "\n"));
    // The worker's own read of "config.ini" at its start is bounded the same way.
    CMpThread worker(dir.Path().substr(0, dir.Path().size() - 1));
    ASSERT_TRUE(worker.Start());
    worker.WaitIdle();
    worker.Stop();
}

#ifdef TEST_PLUGIN
// A worker that is sent to load a package the check refused (a front end that went on anyway)
// takes no plug-in from it.
TEST_F(FileListCheckTest, AWorkerTakesNothingFromARefusedPackage) {
    const std::string folder = dir.Path().substr(0, dir.Path().size() - 1);
    std::filesystem::copy_file(ProgramFolder() + TEST_PLUGIN, dir.File(std::string("plug") + plat::LibrarySuffix()));
    dir.Write("plug.answers", "init=1\n");
    dir.Write("config.ini", kSettings);
    ASSERT_EQ(CPackageSigner::SignPackage(UPDECK_TEST_PRIVATE_KEY, folder), "");
    dir.Write("plug.answers", "init=1\ndev=1\n");
    EXPECT_FALSE(CPackageCheck::CheckConfigValid(dir.Path()));
    plat::SetCurrentDir(previousDir);
    CMpThread worker(folder);
    ASSERT_TRUE(worker.Start());
    worker.PostCommand(WM_MP_LOADDLL);
    worker.WaitIdle();
    worker.Stop();
    ASSERT_EQ(worker.SkippedPlugins().size(), 1u);
    EXPECT_EQ(worker.SkippedPlugins()[0].reason, "the package check did not pass for this folder");
    EXPECT_EQ(dir.Read("plug.calls"), "") << "the plug-in was never loaded";
}

// The worker hashes each plug-in again as it loads it: one changed after the check passed, or
// one added after it, never runs.
TEST_F(FileListCheckTest, APlugInChangedOrAddedAfterTheCheckIsNotLoaded) {
    const std::string so = plat::LibrarySuffix();
    const std::string folder = dir.Path().substr(0, dir.Path().size() - 1);
    std::filesystem::copy_file(ProgramFolder() + TEST_PLUGIN, dir.File("plug" + so));
    dir.Write("plug.answers", "init=1\n");
    dir.Write("config.ini", kSettings);
    ASSERT_EQ(CPackageSigner::SignPackage(UPDECK_TEST_PRIVATE_KEY, folder), "");
    ASSERT_TRUE(CPackageCheck::CheckConfigValid(dir.Path()));
    plat::SetCurrentDir(previousDir);
    // Windows keeps a checked file from being written while the check stands; Linux does not.
    const bool changed = static_cast<bool>(std::ofstream(dir.File("plug" + so), std::ios::binary | std::ios::app) << "tail");
    EXPECT_EQ(changed, so != ".dll");
    std::filesystem::copy_file(ProgramFolder() + TEST_PLUGIN, dir.File("late" + so));
    dir.Write("late.answers", "init=1\n");
    CMpThread worker(folder);
    ASSERT_TRUE(worker.Start());
    worker.PostCommand(WM_MP_LOADDLL);
    worker.WaitIdle();
    worker.Stop();
    std::vector<SkippedPlugin> skipped = worker.SkippedPlugins();
    std::sort(skipped.begin(), skipped.end(), [](const SkippedPlugin& a, const SkippedPlugin& b) { return a.path < b.path; });
    ASSERT_EQ(skipped.size(), changed ? 2u : 1u);
    EXPECT_EQ(skipped[0].path, dir.File("late" + so));
    EXPECT_EQ(skipped[0].reason, "not in the package's signed file list");
    EXPECT_EQ(dir.Read("late.calls"), "") << "never loaded";
    if (changed) {
        EXPECT_EQ(skipped[1].path, dir.File("plug" + so));
        EXPECT_EQ(skipped[1].reason, "does not match the package's signed file list");
        EXPECT_EQ(dir.Read("plug.calls"), "") << "the changed plug-in was not loaded";
    }
}

// On Windows what the check read stays as it was while its verdict stands: no listed file,
// "config.ini" or "Updeck.sig" can be written, replaced or renamed, so a plug-in reads the
// image and settings that were checked. A new check or the end of the
// verdict lets them go.
TEST_F(FileListCheckTest, CheckedFilesCannotBeReplacedWhileTheVerdictStands) {
    namespace fs = std::filesystem;
    if (std::string(plat::LibrarySuffix()) != ".dll") GTEST_SKIP() << "files open for reading do not stop writers here";
    Make(dir);
    ASSERT_TRUE(CPackageCheck::CheckConfigValid(dir.Path()));
    plat::SetCurrentDir(previousDir);
    auto writable = [&](const std::string& name) {
        return static_cast<bool>(std::ofstream(dir.File(name), std::ios::binary | std::ios::app) << "x");
    };
    for (const char* name : {"fw.bin", "config.ini", "Updeck.sig"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(writable(name));
        std::error_code ec;
        fs::rename(dir.File(name), dir.File("moved"), ec);
        EXPECT_TRUE(ec) << "renamed";
    }
    dir.Write("other.bin", "another image");
    std::error_code ec;
    fs::rename(dir.File("other.bin"), dir.File("fw.bin"), ec);
    EXPECT_TRUE(ec) << "replaced";
    EXPECT_EQ(dir.Read("fw.bin"), std::string(300, '\x11'));
    ClearVerifiedPackage();
    EXPECT_TRUE(writable("fw.bin")) << "let go with the verdict";
}

// Any folder name: a package in a folder whose name lies outside the ANSI code page is checked
// and its plug-in loaded through the wide system calls.
TEST_F(FileListCheckTest, AFolderNameOutsideTheAnsiCodePage) {
    namespace fs = std::filesystem;
    const std::string name = "\xC5\x81\xC3\xB3" "d" "\xC5\xBA_\xE6\x97\xA5\xE6\x9C\xAC";  // "Łódź_日本" in UTF-8
    const std::string folder = dir.Path() + name;
    auto native = [](const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); };
    auto write = [&](const std::string& rel, const std::string& bytes) {
        std::ofstream(native(folder + plat::PathSeparator() + rel), std::ios::binary) << bytes;
    };
    fs::create_directories(native(folder));
    fs::copy_file(ProgramFolder() + TEST_PLUGIN, native(folder + plat::PathSeparator() + "plug" + plat::LibrarySuffix()));
    write("plug.answers", "init=1\n");
    write("config.ini", kSettings);
    ASSERT_EQ(CPackageSigner::SignPackage(UPDECK_TEST_PRIVATE_KEY, folder), "");

    std::string reason;
    EXPECT_TRUE(CPackageCheck::CheckConfigValid(folder + plat::PathSeparator(), &reason)) << reason;
    std::string current;
    plat::GetCurrentDir(current);
    EXPECT_EQ(current, folder);
    plat::SetCurrentDir(previousDir);
    InstallerSettings settings = CPackageCheck::ReadSettings(folder + plat::PathSeparator());
    EXPECT_EQ(settings.strPackageVersion, "1.2.0.0");

    CMpThread worker(folder);
    ASSERT_TRUE(worker.Start());
    worker.PostCommand(WM_MP_LOADDLL);
    worker.WaitIdle();
    worker.Stop();
    EXPECT_TRUE(worker.SkippedPlugins().empty());
    std::ifstream calls(native(folder + plat::PathSeparator() + "plug.calls"), std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(calls)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged.rfind("init " + folder + "\n", 0), 0u) << logged;
}

#endif

}  // namespace
