#pragma once
// The package check: "config.ini" against "Updeck.sig", a raw RSA-2048 PKCS #1 v1.5 signature
// over the SHA-256 digest of the file's bytes.
#include <string>

class CVerifyCrt {
public:
    // Checks with the public key built into the program. Paths are full paths in the
    // installer's path text (platform/Directory.h). True only when the signature verifies.
    // "config.ini" is read only when it is a regular file of at most kMaxConfigBytes, and the
    // digest is taken over the bytes read (never over the file a second time). Logs each step
    // with Print level 0 and sends "Fw Crt is Pass...\n" or "Fw Crt is Fail...\n" with PrintRaw
    // kind 2.
    static bool IsValidFwWithKey(const char* settingsPath, const char* signaturePath);
    // The same with `publicKeyPem`, a PEM public key (the package maker's tool checks a pair
    // with the key it is given). `verifiedSettings`, when given, receives the bytes of
    // "config.ini" that the signature covers (empty unless the result is true).
    static bool IsValidFwWithKey(const char* settingsPath, const char* signaturePath, const std::string& publicKeyPem,
                                 std::string* verifiedSettings = nullptr);

    // The built-in public key: PEM text with "\r\n" line ends, NUL-terminated.
    static const char* BuiltInPublicKey();
};
