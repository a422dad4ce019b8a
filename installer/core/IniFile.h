#pragma once
// The installer's settings reader: "KEY=value" lines of 8-bit text, no sections, no comments,
// nothing trimmed; keys are compared exactly; a later line with the same key wins. A UTF-8
// byte-order mark at the start of the file is skipped.
#include <map>
#include <string>

class CIniFile {
public:
    // Reads `name` from the program folder. False (and nothing loaded) when no such file
    // exists; a folder of that name is no file, nor is anything but a regular file of at most
    // kMaxConfigBytes (PackageLimits.h), which is refused unread.
    bool Load(const std::string& name);
    // The same for a full path.
    bool LoadFile(const std::string& path);

    // The value as stored; false when the key is missing (`value` is then left alone).
    bool GetString(const std::string& key, std::string& value) const;
    // The value as a decimal integer: optional sign, then leading digits; 0 when the value
    // holds no number. False when the key is missing (`value` is then left alone).
    bool GetInt(const std::string& key, int& value) const;

private:
    std::map<std::string, std::string> m_values;
};
