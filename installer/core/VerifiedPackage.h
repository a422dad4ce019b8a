#pragma once
// What the package check has established about the package folder, for the worker's load:
// the signed file list (or that the package has none) and the digest function the check used.
// The check sets it once the signature and every listed file matched; the worker takes only
// listed plug-ins of that folder, and hashes each again as it loads it.
#include <cstdint>
#include <string>

#include "installer/core/PackageFileList.h"
#include "platform/PackageFile.h"

// SHA-256 of an open file from its first byte; 0 or the error code.
using FileDigestFn = uint32_t (*)(plat::ReadOnlyFile& file, Sha256Digest& digest);

struct VerifiedPackage {
    std::string folder;  // the package folder, without a trailing separator
    CPackageFileList list;
    FileDigestFn digest = nullptr;
};

// Process-wide, any thread. Set replaces what a previous check left; Clear forgets it.
void SetVerifiedPackage(const VerifiedPackage& package);
void ClearVerifiedPackage();
// True, with a copy in `package`, when a check has verified `folder` (with or without a
// trailing separator).
bool GetVerifiedPackage(const std::string& folder, VerifiedPackage& package);
