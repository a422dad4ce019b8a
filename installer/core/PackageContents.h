#pragma once
// The files of a package folder against its signed file list (PackageFileList.h): the maker's
// tool collects and hashes them, the installer's package check compares them. Paths are the
// installer's path text; folders are given without a trailing separator.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "installer/core/PackageFileList.h"
#include "platform/PackageFile.h"

class CPackageContents {
public:
    // SHA-256 of an open file from its current position to its end; 0 or the error code.
    static uint32_t Sha256OfFile(plat::ReadOnlyFile& file, Sha256Digest& digest);

    // Every file below `folder` that is to be listed: all but "config.ini" of the folder itself
    // and the names CPackageFileList::IsUnlistedName leaves out, at any depth, down to
    // CCommonFunc::kMaxFolderDepth. A link, a file that is no regular file, a name the list
    // cannot hold or a folder too deep stops the collection. "" or the reason, naming the file.
    static std::string Collect(const std::string& folder, std::map<std::string, Sha256Digest>& files);

    // Checks that every file of `list` is below `folder` as a regular file with its listed
    // digest. "" or the first difference as "<listed path>: <reason>". With `keep`, each file
    // that matched stays open there (VerifiedPackage.h).
    static std::string Check(const std::string& folder, const CPackageFileList& list,
                             std::vector<std::unique_ptr<plat::ReadOnlyFile>>* keep = nullptr);
};
