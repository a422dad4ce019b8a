// The package check: a package signed whole (its file list in "config.ini", "Updeck.sig" over
// that) is changed the ways anyone with the folder could change it: any bytes of
// "config.ini", of the signature or of a listed file, a listed file gone, replaced by a
// folder or by a link, files added. Only a package whose signed files all still hold their
// signed bytes passes, and such a package does pass unless one of them became a link (an
// added file that is not listed is not the check's business). And when "config.ini" is changed and signed again
// with the maker's key, a package passes only if every file its list names holds the listed
// SHA-256.
#include <fuzzer/FuzzedDataProvider.h>

#include <mbedtls/md.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "installer/core/PackageFileList.h"
#include "installer/core/VerifiedPackage.h"
#include "installer/sign/PackageSigner.h"
#include "installer/startup/PackageCheck.h"

namespace {

namespace fs = std::filesystem;

// The bytes of a regular file (links followed); empty for anything else.
std::string ReadBytes(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fuzz::Fail("cannot write " + path.string());
}

// The signed package: every file's bytes by its path below the folder ("/" between parts).
struct SignedPackage {
    std::string folder;  // with a trailing separator
    std::map<std::string, std::string> files;
    std::vector<std::string> listed;  // the files the list names
};

const SignedPackage& Signed() {
    static const SignedPackage package = [] {
        SignedPackage p;
        p.folder = fuzz::ScratchFolder() + "package/";
        fs::create_directories(p.folder + "res");
        WriteBytes(p.folder + "config.ini", "PackageVersion=1.10\r\nLogoType=1\r\nHubVID=0A1B\r\nHubPID=1234\r\n"
                                            "HubFWName=HubFW.bin\r\nPort=1\r\nLevel=1\r\n");
        WriteBytes(p.folder + "Plugin.so", "a plug-in module");
        WriteBytes(p.folder + "HubFW.bin", std::string(300, '\x5A') + "version block");
        WriteBytes(p.folder + "res/logo.bmp", "BM logo");
        const std::string error = CPackageSigner::SignPackage(UPDECK_FUZZ_PRIVATE_KEY, p.folder.substr(0, p.folder.size() - 1));
        if (!error.empty()) fuzz::Fail("cannot sign the package: " + error);
        p.listed = {"Plugin.so", "HubFW.bin", "res/logo.bmp"};
        for (const char* name : {"config.ini", "Updeck.sig", "Plugin.so", "HubFW.bin", "res/logo.bmp"})
            p.files[name] = ReadBytes(p.folder + name);
        return p;
    }();
    return package;
}

void Restore(const SignedPackage& p) {
    std::error_code ec;
    fs::remove_all(p.folder, ec);
    fs::remove_all(fuzz::ScratchFolder() + "elsewhere", ec);
    fs::create_directories(p.folder + "res");
    fs::create_directories(fuzz::ScratchFolder() + "elsewhere");
    for (const auto& [name, bytes] : p.files) WriteBytes(p.folder + name, bytes);
}

// `bytes` with a piece of the input laid over, put in or cut out at a place the input picks.
std::string Edited(const std::string& bytes, FuzzedDataProvider& in) {
    std::string out = bytes;
    const size_t at = in.ConsumeIntegralInRange<size_t>(0, out.size());
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: out.insert(at, in.ConsumeRandomLengthString(64)); break;
    case 1: {
        const std::string piece = in.ConsumeRandomLengthString(64);
        out.replace(at, piece.size(), piece);
        break;
    }
    case 2: out.erase(at, in.ConsumeIntegralInRange<size_t>(0, 64)); break;
    default: out.resize(at); break;
    }
    return out;
}

// Whether the listed file `name` is there (links followed) as a regular file of `bytes`.
bool Holds(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ReadBytes(path) == bytes;
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[32];
    mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), reinterpret_cast<const unsigned char*>(bytes.data()),
               bytes.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) hex += {kHex[b >> 4], kHex[b & 15]};
    return hex;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Any change of the package; the check passes exactly when the signed bytes are all intact.
void Tamper(const SignedPackage& p, FuzzedDataProvider& in) {
    const int changes = in.ConsumeIntegralInRange(0, 3);
    bool linked = false;  // a signed file became a link: refusing that is as right as following it
    for (int i = 0; i < changes; ++i) {
        const std::string victim = in.PickValueInArray({"config.ini", "Updeck.sig", "Plugin.so", "HubFW.bin", "res/logo.bmp"});
        const std::string path = p.folder + victim;
        std::error_code ec;
        switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0:
            if (fs::is_directory(path, ec)) fs::remove_all(path, ec);
            WriteBytes(path, Edited(ReadBytes(path), in));
            break;
        case 1: fs::remove_all(path, ec); break;
        case 2:
            fs::remove_all(path, ec);
            fs::create_directory(path, ec);
            break;
        case 3: {  // a link to a copy elsewhere, changed or not
            const std::string copy = fuzz::ScratchFolder() + "elsewhere/" + std::to_string(i);
            WriteBytes(copy, in.ConsumeBool() ? p.files.at(victim) : Edited(p.files.at(victim), in));
            fs::remove_all(path, ec);
            fs::create_symlink(copy, path, ec);
            linked = true;
            break;
        }
        case 4: {  // a link that leads nowhere, or to a folder
            fs::remove_all(path, ec);
            fs::create_symlink(in.ConsumeBool() ? fuzz::ScratchFolder() + "elsewhere" : p.folder + "nothing", path, ec);
            break;
        }
        case 5: WriteBytes(p.folder + "res/added.dll", in.ConsumeRandomLengthString(32)); break;
        default: WriteBytes(p.folder + in.PickValueInArray({"Other.so", "readme.txt"}), in.ConsumeRandomLengthString(32)); break;
        }
    }

    bool intact = Holds(p.folder + "config.ini", p.files.at("config.ini")) &&
                  Holds(p.folder + "Updeck.sig", p.files.at("Updeck.sig"));
    for (const std::string& name : p.listed) intact = intact && Holds(p.folder + name, p.files.at(name));

    std::string reason;
    const bool passed = CPackageCheck::CheckConfigValid(p.folder, &reason);
    fuzz::Check(passed ? intact : !intact || linked,
                std::string("the check ") + (passed ? "passed a changed" : "refused an intact") + " package (" + reason + ")");
    fuzz::Check(passed || !reason.empty(), "the check refused without a reason");
    VerifiedPackage verified;
    fuzz::Check(GetVerifiedPackage(p.folder, verified) == (passed ? PackageTrust::Verified : PackageTrust::Refused),
                "what the worker may take does not follow the check");
}

// "config.ini" changed and signed again: a pass means every listed file holds its digest.
void Resign(const SignedPackage& p, FuzzedDataProvider& in) {
    const std::string config = Edited(Edited(p.files.at("config.ini"), in), in);
    WriteBytes(p.folder + "config.ini", config);
    const std::string error = CPackageSigner::Sign(UPDECK_FUZZ_PRIVATE_KEY, p.folder + "config.ini", p.folder + "Updeck.sig");
    if (!error.empty()) fuzz::Fail("cannot sign config.ini: " + error);
    std::string reason;
    if (!CPackageCheck::CheckConfigValid(p.folder, &reason)) return;

    size_t begin = 0;
    while (begin < config.size()) {
        size_t end = config.find('\n', begin);
        std::string line = config.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        begin = end == std::string::npos ? config.size() : end + 1;
        if (!line.empty() && line.back() == '\r' && end != std::string::npos) line.pop_back();
        if (line.rfind("UpdeckFile=", 0) != 0) continue;
        const std::string entry = line.substr(11);
        const size_t space = entry.find(' ');
        fuzz::Check(space != std::string::npos, "passed with the list line \"" + fuzz::Printable(line) + "\"");
        const std::string path = p.folder + entry.substr(space + 1);
        std::error_code ec;
        fuzz::Check(fs::is_regular_file(path, ec) && Sha256Hex(ReadBytes(path)) == Lower(entry.substr(0, space)),
                    "passed although \"" + fuzz::Printable(entry.substr(space + 1)) + "\" does not hold its listed digest");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The check makes the package folder the current directory; libFuzzer's own paths may be
    // relative to the one it started in.
    static const fs::path start = fs::current_path();
    struct BackHome {
        ~BackHome() {
            std::error_code ec;
            fs::current_path(start, ec);
        }
    } backHome;
    const SignedPackage& p = Signed();
    Restore(p);
    FuzzedDataProvider in(data, size);
    if (in.ConsumeIntegralInRange(0, 7) == 0) Resign(p, in);
    else Tamper(p, in);
    return 0;
}
