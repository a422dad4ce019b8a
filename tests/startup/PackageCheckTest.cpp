// The package check and the installer's settings on generated package folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/Msg.h"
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

}  // namespace
