// updeck-cli run as a process on generated packages: one case per exit status.
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/sign/PackageSigner.h"
#include "platform/Host.h"
#include "platform/Process.h"
#include "sim/hub/FirmwareImage.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kExe = std::string("updeck-cli") + (plat::LibrarySuffix() == std::string(".dll") ? ".exe" : "");

struct Result {
    int status;
    std::string out, err;
};

// A package: the program, ZorletSim, "config.ini" (installer and plug-in keys), a 64 KB image
// at 01.10, "hubsim.ini" and the signature by the build's development key.
class CliPackage {
public:
    CliPackage(const std::string& extraConfig, const std::string& hubsim) {
        for (const std::string& f : {kExe, std::string("ZorletSim") + plat::LibrarySuffix()})
            fs::copy_file(ProgramFolder() + f, dir.File(f));
        std::vector<uint8_t> image = sim::MakeFirmwareImage(0x0110, 0x10000);
        dir.Write("fw.bin", std::string(image.begin(), image.end()));
        dir.Write("config.ini", "PackageVersion=1.10\r\nHubVID=0A1B\r\nHubPID=1234\r\nHubFWName=fw.bin\r\nPort=1\r\n"
                                "Level=1\r\n" + extraConfig);
        dir.Write("hubsim.ini", "Version=0102\r\n" + hubsim);
        EXPECT_EQ(CPackageSigner::Sign(UPDECK_TEST_PRIVATE_KEY, dir.File("config.ini"), dir.File("Updeck.sig")), "");
    }
    Result Run(const std::string& arguments) {
        Result r;
        r.status = plat::RunProgram(dir.File(kExe), arguments, dir.File("out.txt"), dir.File("err.txt"));
        r.out = dir.Read("out.txt");
        r.err = dir.Read("err.txt");
        return r;
    }
    TestFolder dir;
};

TEST(CliTest, EachExitStatus) {
    struct Case {
        const char* name;
        std::string config, hubsim, arguments;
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
        CliPackage pkg(c.config, c.hubsim);
        if (c.spoil) c.spoil(pkg.dir);
        Result r = pkg.Run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        for (const std::string& s : c.outHas) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
        for (const std::string& s : c.errHas) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
        if (c.status != 0) {
            EXPECT_FALSE(r.err.empty());
        }
    }
}

TEST(CliTest, JsonIsTheOnlyOutput) {
    for (const char* arguments : {"--json", "--json --update --yes"}) {
        SCOPED_TRACE(arguments);
        CliPackage pkg("", "");
        Result r = pkg.Run(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.front(), '{');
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

}  // namespace
