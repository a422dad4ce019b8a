#pragma once
// The signed list of a package's files. The package maker's tool writes it into "config.ini",
// so the signature over that file covers every file the installer and the plug-ins read:
//   UpdeckFileCount=<number of files>
//   UpdeckFile=<SHA-256, 64 lowercase hex digits> <path below the package folder, "/" between parts>
// one "UpdeckFile" line per file. No other reader of "config.ini" asks for these keys. A file
// without "UpdeckFileCount" has no list (a package signed before lists existed).
#include <array>
#include <cstdint>
#include <map>
#include <string>

using Sha256Digest = std::array<uint8_t, 32>;

class CPackageFileList {
public:
    static constexpr const char* kCountKey = "UpdeckFileCount";
    static constexpr const char* kFileKey = "UpdeckFile";
    // Names never listed: written by the programs while they run, or the signature itself.
    // "config.ini" is left out in the package folder itself only (its signature covers it).
    static bool IsUnlistedName(const std::string& name);
    // Whether the file name `name` names `expected` on this file system (letter case ignored
    // where the system ignores it).
    static bool NameIs(const std::string& name, const char* expected);

    // Reads the list from the bytes of "config.ini" (lines as the installer's settings reader
    // splits them). False, with the reason in `error`, when the list is malformed: a count that
    // is no number or differs from the lines, a hash that is not 64 lowercase hex digits, a path
    // that is not a plain relative path, a path listed twice, a file line without a count.
    bool Parse(const std::string& configBytes, std::string& error);

    bool Present() const { return m_bPresent; }
    const std::map<std::string, Sha256Digest>& Files() const { return m_files; }
    // The listed digest of `relativePath`, or null when it is not listed.
    const Sha256Digest* Find(const std::string& relativePath) const;

    // A relative path as the list holds it: parts joined by "/", none empty, "." or "..", no
    // backslash, no control character.
    static bool IsListablePath(const std::string& relativePath);
    // "config.ini" without its list lines (what the maker's tool signs again); a byte-order mark at
    // its start is kept.
    static std::string WithoutList(const std::string& configBytes);
    // The list lines for `files`, each ended by `lineEnd`.
    static std::string Render(const std::map<std::string, Sha256Digest>& files, const std::string& lineEnd);
    static std::string Hex(const Sha256Digest& digest);

private:
    bool m_bPresent = false;
    std::map<std::string, Sha256Digest> m_files;
};
