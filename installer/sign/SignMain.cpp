// updeck-sign's commands: makes the key pair, signs a package folder (its file list in
// "config.ini", then "Updeck.sig") or "config.ini" alone, and checks either as the installer does.
#include <cstdio>
#include <string>
#include <vector>

#include "UpdeckVersion.h"
#include "installer/sign/PackageSigner.h"
#include "installer/core/TerminalText.h"
#include "installer/sign/SignMain.h"
#include "platform/Directory.h"
#include "platform/Host.h"
#include "platform/Text.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: updeck-sign keygen <private.pem> <public.pem>\n"
                 "       updeck-sign sign <private.pem> <package folder>\n"
                 "       updeck-sign verify <public.pem> <package folder>\n"
                 "       updeck-sign sign <private.pem> <config.ini> [<Updeck.sig>]\n"
                 "       updeck-sign verify <public.pem> <config.ini> [<Updeck.sig>]\n"
                 "       updeck-sign --version\n"
                 "A package folder is signed whole: the SHA-256 of each of its files is listed in its\n"
                 "config.ini, which is then signed into Updeck.sig; verify names the first file that\n"
                 "differs. The signature file defaults to Updeck.sig beside config.ini.\n");
    return 2;
}

// "Updeck.sig" in the folder of the settings file.
std::string DefaultSignature(const std::string& settingsPath) {
    size_t at = settingsPath.find_last_of(std::string("/") + plat::PathSeparator());
    return at == std::string::npos ? "Updeck.sig" : settingsPath.substr(0, at + 1) + "Updeck.sig";
}

// A folder: an existing entry that is no file and can be listed.
bool IsFolder(const std::string& path) {
    std::vector<plat::DirEntry> entries;
    return !plat::IsFile(path) && plat::ListFolder(path, entries) == 0;
}

std::string WithoutSeparator(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == plat::PathSeparator())) folder.pop_back();
    return folder;
}

int Report(const std::string& error, const std::string& done) {
    if (!error.empty()) {
        std::fprintf(stderr, "updeck-sign: %s\n", TerminalTextUtf8(error).c_str());
        return 1;
    }
    std::printf("%s\n", TerminalTextUtf8(done).c_str());
    return 0;
}

}  // namespace

int SignMain(const std::vector<std::string>& args) {
    const size_t n = args.size();
    if (n < 1) return Usage();
    const std::string& command = args[0];
    if (command == "--version" && n == 1) {
        std::printf("updeck-sign %s\n", UPDECK_VERSION_STRING);
        return 0;
    }
    if (command == "keygen" && n == 3)
        return Report(CPackageSigner::MakeKeyPair(args[1], args[2]), "wrote " + args[1] + " (keep it secret) and " + args[2]);
    if ((command == "sign" || command == "verify") && n == 3 && IsFolder(args[2])) {
        const std::string folder = WithoutSeparator(args[2]);
        if (command == "sign")
            return Report(CPackageSigner::SignPackage(args[1], folder), "signed " + folder + " with its file list");
        std::string note;
        std::string error = CPackageSigner::VerifyPackage(args[1], folder, note);
        return Report(error, note.empty() ? "the package is valid" : "the signature is valid; " + note);
    }
    if ((command == "sign" || command == "verify") && (n == 3 || n == 4)) {
        std::string signature = n == 4 ? args[3] : DefaultSignature(args[2]);
        if (command == "sign") return Report(CPackageSigner::Sign(args[1], args[2], signature), "wrote " + signature);
        return Report(CPackageSigner::Verify(args[1], args[2], signature), "the signature is valid");
    }
    return Usage();
}
