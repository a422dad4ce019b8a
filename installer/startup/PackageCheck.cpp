#include "installer/startup/PackageCheck.h"

#include "common/Msg.h"
#include "installer/core/IniFile.h"
#include "installer/core/VerifyCrt.h"
#include "platform/Directory.h"

bool CPackageCheck::CheckConfigValid(const std::string& programFolder) {
    const std::string signaturePath = programFolder + "Updeck.sig";
    const std::string settingsPath = programFolder + "config.ini";
    plat::SetCurrentDir(programFolder);
    for (const std::string* path : {&signaturePath, &settingsPath}) {
        if (!plat::IsFile(*path)) {
            CMsg::GetInstance()->Print(kLevelError, "CUpdeckDlg::CheckConfigValid", "Sig File is not exist,Path is %s\n",
                                       path->c_str());
            return false;
        }
    }
    return CVerifyCrt::IsValidFwWithKey(settingsPath.c_str(), signaturePath.c_str());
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
