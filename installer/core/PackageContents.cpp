/*
 * Hashes files with mbed TLS SHA-256 and compares a package folder with its file list in both
 * directions. Collect walks the folder recursively through CollectBelow and gathers each listable
 * file with its digest, stopping at the first problem. Check goes the other way, opening each file
 * the list names and comparing digests. Both return "" on success or a message that begins with
 * the relative path. Relative paths use "/", and Native turns them into platform paths.
 */
#include "installer/core/PackageContents.h"

#include <mbedtls/md.h>

#include <vector>

#include "installer/core/CommonFunc.h"
#include "platform/Directory.h"
#include "platform/Host.h"

namespace {

// A digest context freed on every path.
struct Sha256 {
    mbedtls_md_context_t ctx;
    Sha256() { mbedtls_md_init(&ctx); }
    ~Sha256() { mbedtls_md_free(&ctx); }
};

// Only characters after the folder and its separator are rewritten, so the folder part keeps its
// text as given.
std::string Native(const std::string& folder, const std::string& relative) {
    std::string path = folder + plat::PathSeparator() + relative;
    for (size_t i = folder.size() + 1; i < path.size(); ++i)
        if (path[i] == '/') path[i] = plat::PathSeparator();
    return path;
}

std::string CollectBelow(const std::string& root, const std::string& relativeFolder, int depth,
                         std::map<std::string, Sha256Digest>& files) {
    // The top level is the root itself; deeper levels are built from the relative path.
    const std::string folder = relativeFolder.empty() ? root : Native(root, relativeFolder);
    std::vector<plat::DirEntry> entries;
    if (uint32_t error = plat::ListFolder(folder, entries)) return folder + ": " + plat::FileErrorText(error);
    for (const plat::DirEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..") continue;
        // "config.ini" is left out only at the top level; one in a subfolder is collected.
        if (CPackageFileList::IsUnlistedName(entry.name) ||
            (relativeFolder.empty() && CPackageFileList::NameIs(entry.name, "config.ini")))
            continue;
        const std::string relative = relativeFolder.empty() ? entry.name : relativeFolder + "/" + entry.name;
        // The name is checked before its kind, so no entry the list could not hold gets further.
        if (!CPackageFileList::IsListablePath(relative)) return relative + ": a name the file list cannot hold";
        if (entry.isLink) return relative + ": a link; a package holds plain files and folders only";
        if (entry.isFolder) {
            // Depth counts folder levels below the root, so the recursion stops at
            // kMaxFolderDepth.
            if (depth >= CCommonFunc::kMaxFolderDepth) return relative + ": folders nested too deep";
            std::string error = CollectBelow(root, relative, depth + 1, files);
            if (!error.empty()) return error;
            continue;
        }
        plat::ReadOnlyFile file;
        Sha256Digest digest{};
        uint32_t error = file.Open(Native(root, relative));
        if (error == 0) error = CPackageContents::Sha256OfFile(file, digest);
        if (error) return relative + ": " + plat::FileErrorText(error);
        // The map keeps paths sorted, which is the order Render writes them in.
        files[relative] = digest;
    }
    return {};
}

}  // namespace

uint32_t CPackageContents::Sha256OfFile(plat::ReadOnlyFile& file, Sha256Digest& digest) {
    Sha256 sha;
    int ret = mbedtls_md_setup(&sha.ctx, mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), 0);
    if (ret == 0) ret = mbedtls_md_starts(&sha.ctx);
    // Reads in 64 KiB chunks, so file size does not affect memory use.
    std::vector<unsigned char> buffer(64 * 1024);
    while (ret == 0) {
        size_t got = 0;
        // A read failure returns the file's own error code, unlike the mbed TLS codes below.
        if (uint32_t error = file.Read(buffer.data(), buffer.size(), got)) return error;
        if (got == 0) break;
        ret = mbedtls_md_update(&sha.ctx, buffer.data(), got);
    }
    if (ret == 0) ret = mbedtls_md_finish(&sha.ctx, digest.data());
    // mbed TLS errors are negative; negating them gives a non-zero code while 0 still means
    // success.
    return ret == 0 ? 0 : static_cast<uint32_t>(-ret);
}

std::string CPackageContents::Collect(const std::string& folder, std::map<std::string, Sha256Digest>& files) {
    // Cleared first, so after a failure the map holds only the files collected before the problem.
    files.clear();
    return CollectBelow(folder, "", 0, files);
}

std::string CPackageContents::Check(const std::string& folder, const CPackageFileList& list,
                                    std::vector<std::unique_ptr<plat::ReadOnlyFile>>* keep) {
    // Only listed files are checked; extra files in the folder are not reported.
    for (const auto& [relative, listed] : list.Files()) {
        auto file = std::make_unique<plat::ReadOnlyFile>();
        if (uint32_t error = file->Open(Native(folder, relative))) return relative + ": " + plat::FileErrorText(error);
        Sha256Digest digest{};
        if (uint32_t error = Sha256OfFile(*file, digest)) return relative + ": " + plat::FileErrorText(error);
        if (digest != listed) return relative + ": its SHA-256 differs from the signed file list";
        // A file is kept open only after its digest matched.
        if (keep) keep->push_back(std::move(file));
    }
    return {};
}
