#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The plug-in's reader of "config.ini". Every line is split at its first "="; nothing is
// trimmed; a line without "=" is both key and value; the last line of a key wins; numbers
// are hexadecimal.
class CConfig_Dll {
public:
    // Reads the whole file (UTF-8 path) into the map; a UTF-8 byte-order mark at its start is
    // skipped. False (logged) when it is missing, is not a regular file or cannot be opened.
    bool LoadUserSetting(const std::string& path);
    // Copies the value of `key`; false (logged) when absent.
    bool GetValue(const std::string& key, std::string& value) const;
    // Converts the value of `key` as strtol with base 16 would, clamped to the signed 32-bit
    // range, stored as unsigned; false (logged, `value` unchanged) when absent.
    bool GetValueHex(const std::string& key, uint32_t& value) const;

    // True when `key` is present (nothing is logged).
    bool Has(const std::string& key) const { return m_values.count(key) != 0; }
    // Every value given to `key`, in file order (for keys that may be given several times).
    std::vector<std::string> GetValues(const std::string& key) const;

    // The conversion of GetValueHex on its own.
    static uint32_t ParseHex(const std::string& text);

private:
    std::map<std::string, std::string> m_values;
    std::vector<std::pair<std::string, std::string>> m_entries;  // every line, in file order
};
