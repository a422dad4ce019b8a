#include "plugin/api/PluginPath.h"

#include <algorithm>
#include <system_error>

#include "platform/Host.h"

namespace fs = std::filesystem;

namespace pluginpath {

bool ToFsPath(const std::string& utf8, fs::path& out) {
    try {
        out = fs::path(std::u8string(utf8.begin(), utf8.end()));
        return true;
    } catch (...) {  // ill-formed UTF-8 where the system's paths are UTF-16
        return false;
    }
}

bool IsRegularFile(const std::string& utf8) {
    fs::path path;
    if (!ToFsPath(utf8, path)) return false;
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool IsInsideFolder(const std::string& folder, const std::string& name) {
    fs::path dir, rel;
    if (name.empty() || !ToFsPath(folder, dir) || !ToFsPath(name, rel)) return false;
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return false;
    // On Windows a colon names a drive ("C:fw.bin") or a stream of a file ("fw.bin:x").
    if (plat::PathSeparator() == '\\' && name.find(':') != std::string::npos) return false;
    for (const fs::path& step : rel)
        if (step == "..") return false;
    // A link inside the folder may still point out of it. A name that reaches nothing stays
    // inside; the existence check that follows reports it.
    std::error_code ec;
    if (!fs::exists(dir / rel, ec)) return !ec;
    // Where the system takes both, every link and junction followed (std::filesystem cannot
    // see Windows reparse points).
    std::u16string dirText, fileText;
    plat::IHost& host = plat::Host();
    fs::path realDir, realFile;
    if (!host.FinalPathW(plat::Utf8ToUtf16(folder), dirText)) {
        // A file system that cannot name the final path of its own folder (some network and
        // virtual drives): links as far as std::filesystem follows them.
        realDir = fs::canonical(dir, ec);
        if (ec) return false;
        realFile = fs::weakly_canonical(dir / rel, ec);
        if (ec) return false;
    } else {
        // The folder's system can: a file it cannot resolve lies elsewhere.
        if (!host.FinalPathW(plat::Utf8ToUtf16(folder + name), fileText)) return false;
        try {
            realDir = fs::path(dirText);
            realFile = fs::path(fileText);
        } catch (...) {
            return false;
        }
    }
    auto [inDir, inFile] = std::mismatch(realDir.begin(), realDir.end(), realFile.begin(), realFile.end());
    return inDir == realDir.end() && inFile != realFile.end();
}

}  // namespace pluginpath
