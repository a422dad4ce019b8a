#include "installer/startup/PackageCheck.h"

#include <memory>

#include "common/Msg.h"
#include "installer/core/IniFile.h"
#include "installer/core/PackageContents.h"
#include "installer/core/VerifiedPackage.h"
#include "installer/core/VerifyCrt.h"
#include "platform/Directory.h"
#include "platform/Host.h"

bool CPackageCheck::CheckConfigValid(const std::string& programFolder, std::string* reason) {
    constexpr const char* kPlace = "CUpdeckDlg::CheckConfigValid";
    CMsg* msg = CMsg::GetInstance();
    SetPackageRefused();  // until every step below has passed
    const std::string signaturePath = programFolder + "Updeck.sig";
    const std::string settingsPath = programFolder + "config.ini";
    auto refuse = [&](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    plat::SetCurrentDir(programFolder);
    for (const std::string* path : {&signaturePath, &settingsPath}) {
        if (!plat::IsFile(*path)) {
            msg->Print(kLevelError, kPlace, "Sig File is not exist,Path is %s\n", path->c_str());
            return refuse(*path + " is missing");
        }
    }
    // Held from here on (VerifiedPackage.h): what is verified below is what the plug-ins read.
    auto held = std::make_shared<HeldFiles>();
    for (const std::string* path : {&signaturePath, &settingsPath}) {
        auto file = std::make_unique<plat::ReadOnlyFile>();
        if (file->Open(*path) == 0) held->push_back(std::move(file));  // else the check below fails
    }
    std::string settings;
    if (!CVerifyCrt::IsValidFwWithKey(settingsPath.c_str(), signaturePath.c_str(), CVerifyCrt::BuiltInPublicKey(),
                                      &settings))
        return refuse("\"config.ini\" is no regular file of at most 1 MiB or does not match its signature \"Updeck.sig\"");

    // The file list is read from the very bytes the signature covers.
    VerifiedPackage package;
    package.folder = programFolder;
    package.digest = &CPackageContents::Sha256OfFile;
    std::string error;
    if (!package.list.Parse(settings, error)) {
        msg->Print(kLevelError, kPlace, "File List Invalid,%s\n", error.c_str());
        return refuse("the signed file list in \"config.ini\" is invalid: " + error);
    }
    if (!package.list.Present()) {
        msg->Print(kLevelError, kPlace, "No File List,the package's files are not covered by its signature\n");
    } else {
        std::string folder = programFolder;
        while (!folder.empty() && (folder.back() == '/' || folder.back() == plat::PathSeparator())) folder.pop_back();
        error = CPackageContents::Check(folder, package.list, held.get());
        if (!error.empty()) {
            msg->Print(kLevelError, kPlace, "Package File Check Fail,%s\n", error.c_str());
            return refuse(error);
        }
        msg->Print(kLevelDetail, kPlace, "Package File Check Pass,%d files\n", static_cast<int>(package.list.Files().size()));
    }
    package.held = std::move(held);
    SetVerifiedPackage(package);
    return true;
}

namespace {
InstallerSettings SettingsOf(const CIniFile& ini) {
    InstallerSettings settings;
    if (!ini.GetString("PackageVersion", settings.strPackageVersion) || settings.strPackageVersion == "0")
        settings.strPackageVersion = "N/A";
    ini.GetInt("LogoType", settings.nLogoType);
    return settings;
}
}  // namespace

InstallerSettings CPackageCheck::ReadSettings() {
    CIniFile ini;
    ini.Load("config.ini");
    return SettingsOf(ini);
}

InstallerSettings CPackageCheck::ReadSettings(const std::string& packageFolder) {
    CIniFile ini;
    ini.LoadFile(packageFolder + "config.ini");
    return SettingsOf(ini);
}

std::string CPackageCheck::PackageVersionText(const InstallerSettings& settings) {
    return "Package Version:" + (settings.strPackageVersion.empty() ? std::string("N/A") : settings.strPackageVersion);
}
