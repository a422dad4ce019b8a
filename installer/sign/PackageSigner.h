#pragma once
// The package maker's side of the package check: the RSA-2048 key pair and the signature
// "Updeck.sig" over "config.ini" (raw 256-byte PKCS #1 v1.5 signature of the SHA-256 digest of
// the file's bytes). Every operation returns an empty string on success, else the reason.
#include <string>

class CPackageSigner {
public:
    static constexpr unsigned kKeyBits = 2048;

    // Makes a new key pair: the private key (PEM) into a new file readable by its owner only,
    // the public key (PEM, SubjectPublicKeyInfo) into `publicPath`. Never replaces an existing
    // private key file.
    static std::string MakeKeyPair(const std::string& privatePath, const std::string& publicPath);
    // Signs the bytes of `settingsPath` with the private key in `privatePath` and writes the
    // 256 signature bytes to `signaturePath` (replacing it).
    static std::string Sign(const std::string& privatePath, const std::string& settingsPath,
                            const std::string& signaturePath);
    // Checks a pair with the public key in `publicPath`, exactly as the installer does.
    static std::string Verify(const std::string& publicPath, const std::string& settingsPath,
                              const std::string& signaturePath);

    // Signs a whole package folder (no trailing separator): records the SHA-256 of every file
    // of the folder in "config.ini" (PackageFileList.h; a list already there is replaced, the
    // other lines are kept byte for byte) and then signs "config.ini" into "Updeck.sig". A
    // link, a special file or a name the list cannot hold in the folder stops it before
    // anything is written.
    static std::string SignPackage(const std::string& privatePath, const std::string& folder);
    // Checks a whole package as the installer does and more: the signature, then every listed
    // file, then that no file of the folder is missing from the list. The reason names the
    // first file that differs. `note` gets "" or a remark on a package that passes (one
    // signed without a file list).
    static std::string VerifyPackage(const std::string& publicPath, const std::string& folder, std::string& note);
};
