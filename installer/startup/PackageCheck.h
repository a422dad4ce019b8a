#pragma once
// What every front end of the installer runs at start-up before the worker gets a command:
// the package check ("config.ini" against "Updeck.sig" in the program folder) and the
// installer's own keys of "config.ini".
#include <string>

// The installer keys of "config.ini" that a front end shows.
struct InstallerSettings {
    // Empty until read; "N/A" when the key is missing or its value is exactly "0".
    std::string strPackageVersion;
    // "LogoType" as a decimal integer; 0 when missing.
    int nLogoType = 0;
};

class CPackageCheck {
public:
    // `programFolder` ends with the path separator. Makes it the process's current directory;
    // fails (logging "Sig File is not exist,Path is %s\n" at level 3) when "Updeck.sig" or
    // "config.ini" is not an existing file there (a folder of the name does not count), when
    // the signature does not verify ("config.ini" that is no regular file or larger than
    // kMaxConfigBytes fails unread), and when "config.ini" holds a signed file list that is
    // malformed or that a file of the folder does not match (missing, no regular file, another
    // digest). A package without a list passes with a log line saying that its files are not
    // covered. On success the worker's load is told the folder's list (VerifiedPackage.h) and
    // the checked files stay open with it; on failure it is told to take nothing. `reason`,
    // when given, gets a text for the user naming the file and what is wrong with it.
    static bool CheckConfigValid(const std::string& programFolder, std::string* reason = nullptr);

    // Reads "PackageVersion" and "LogoType" from "config.ini" in the program folder. Only
    // after a passed check.
    static InstallerSettings ReadSettings();
    // The same from the "config.ini" of another package folder (ending with the separator),
    // for a front end that is given its package.
    static InstallerSettings ReadSettings(const std::string& packageFolder);

    // "Package Version:N/A" while the version is empty, else "Package Version:" + it.
    static std::string PackageVersionText(const InstallerSettings& settings);
};
