#pragma once
// What the package check has established about the package folder, for the worker's load:
// the signed file list (or that the package has none) and the digest function the check used.
// The check sets it once the signature and every listed file matched; the worker takes only
// listed plug-ins of that folder, and hashes each again as it loads it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "installer/core/PackageFileList.h"
#include "platform/PackageFile.h"

// SHA-256 of an open file from its current position to its end; 0 or the error code.
using FileDigestFn = uint32_t (*)(plat::ReadOnlyFile& file, Sha256Digest& digest);

// Files of a package held open for reading.
using HeldFiles = std::vector<std::unique_ptr<plat::ReadOnlyFile>>;

struct VerifiedPackage {
    std::string folder;  // the package folder, without a trailing separator
    CPackageFileList list;
    FileDigestFn digest = nullptr;
    // "config.ini", "Updeck.sig" and every listed file, open since before they were checked:
    // on Windows nobody can write, delete or rename them, nor a folder above them, while they
    // are held, so the plug-ins read what the check read. Released when the trust is replaced.
    std::shared_ptr<const HeldFiles> held;
};

// What the worker may take from a folder.
enum class PackageTrust {
    Unchecked,  // no package check ran in this process (a worker driven without a front end)
    Refused,    // the last check refused its package, or verified another folder: take nothing
    Verified,   // the last check passed for this folder: take what its list allows
};

// Process-wide, any thread. SetVerifiedPackage and SetPackageRefused replace what a previous
// check left; ClearVerifiedPackage returns to Unchecked.
void SetVerifiedPackage(const VerifiedPackage& package);
void SetPackageRefused();
void ClearVerifiedPackage();
// The trust in `folder` (with or without a trailing separator); `package` gets a copy of the
// verified package when it is Verified.
PackageTrust GetVerifiedPackage(const std::string& folder, VerifiedPackage& package);
