#pragma once
// Package folders for the headless installer's tests: ZorletSim beside "config.ini" (installer
// and plug-in keys), a 64 KB image at 01.10 and "hubsim.ini", signed by the build's development
// key the old way (the signature covers "config.ini").
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "installer/sign/PackageSigner.h"
#include "platform/Host.h"
#include "platform/Process.h"
#include "sim/hub/FirmwareImage.h"
#include "tests/support/TestFolder.h"

namespace clitest {

const std::string kExe = std::string("updeck-cli") + (plat::LibrarySuffix() == std::string(".dll") ? ".exe" : "");
const std::string kPlugin = std::string("ZorletSim") + plat::LibrarySuffix();
constexpr char kPluginKeys[] = "HubVID=0A1B\r\nHubPID=1234\r\nHubFWName=fw.bin\r\nPort=1\r\nLevel=1\r\n";

struct Result {
    int status;
    std::string out, err;
};

class CliPackage {
public:
    // `extraConfig` is appended to "config.ini", `hubsim` to "hubsim.ini" (the hub starts at
    // 01.02 unless it says otherwise).
    CliPackage(const std::string& extraConfig, const std::string& hubsim) {
        std::filesystem::copy_file(ProgramFolder() + kExe, dir.File(kExe));
        AddPluginFiles("", "PackageVersion=1.10\r\n" + std::string(kPluginKeys) + extraConfig, hubsim);
        Sign();
    }
    // A second IC: another ZorletSim in subfolder `sub` with its own plug-in keys, image and hub.
    void AddPlugin(const std::string& sub, const std::string& hubsim) {
        AddPluginFiles(sub + plat::PathSeparator(), kPluginKeys, hubsim);
    }
    void Sign() {
        EXPECT_EQ(CPackageSigner::Sign(UPDECK_TEST_PRIVATE_KEY, dir.File("config.ini"), dir.File("Updeck.sig")), "");
    }
    // updeck-cli of the package run as a process.
    Result Run(const std::string& arguments) {
        Result r;
        r.status = plat::RunProgram(dir.File(kExe), arguments, dir.File("out.txt"), dir.File("err.txt"));
        r.out = dir.Read("out.txt");
        r.err = dir.Read("err.txt");
        return r;
    }

    TestFolder dir;

private:
    void AddPluginFiles(const std::string& prefix, const std::string& config, const std::string& hubsim) {
        std::filesystem::create_directories(dir.File(prefix.empty() ? "." : prefix));
        std::filesystem::copy_file(ProgramFolder() + kPlugin, dir.File(prefix + kPlugin));
        std::vector<uint8_t> image = sim::MakeFirmwareImage(0x0110, 0x10000);
        dir.Write(prefix + "fw.bin", std::string(image.begin(), image.end()));
        dir.Write(prefix + "config.ini", config);
        dir.Write(prefix + "hubsim.ini", "Version=0102\r\n" + hubsim);
    }
};

}  // namespace clitest
