// "config.ini" as both of its readers see it: the installer's CIniFile (decimal numbers) and
// the plug-in's CConfig_Dll (hexadecimal numbers, every line kept). Each must hold exactly the
// values that the file's lines give under its own rules, and read every number as its rules
// say, however odd the bytes.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "installer/core/IniFile.h"
#include "plugin/api/Config_Dll.h"

namespace {

// The lines of the file: a UTF-8 byte-order mark at the start is skipped, a line ends at a
// line feed and a carriage return right before it goes with it, the last line counts without
// a line feed.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Saturates a number of the signed 32-bit range.
long long Clamp(long long n) { return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : n; }

// The installer's numbers: optional sign, then leading decimal digits; 0 without digits.
int Decimal(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = std::min(n * 10 + (text[i] - '0'), 1LL << 40);
    return static_cast<int>(Clamp(negative ? -n : n));
}

// The plug-in's numbers, as the C library's strtol with base 16 reads a C string: leading
// white space, optional sign, optional 0x or 0X before a hexadecimal digit, the digits.
uint32_t Hex(const std::string& value) {
    const std::string text = value.substr(0, value.find('\0'));
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && digit(text[i + 2]) >= 0)
        i += 2;
    long long n = 0;
    for (; i < text.size() && digit(text[i]) >= 0; ++i) n = std::min(n * 16 + digit(text[i]), 1LL << 40);
    return static_cast<uint32_t>(static_cast<int32_t>(Clamp(negative ? -n : n)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::WriteScratch("config.ini", bytes);

    // What the lines give: per key the values in file order, for each reader.
    std::map<std::string, std::vector<std::string>> installer, plugin;
    for (const std::string& line : Lines(bytes)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            installer[""].push_back(line);
            plugin[line].push_back(line);
        } else {
            installer[line.substr(0, eq)].push_back(line.substr(eq + 1));
            plugin[line.substr(0, eq)].push_back(line.substr(eq + 1));
        }
    }

    CIniFile ini;
    fuzz::Check(ini.LoadFile(path), "CIniFile refused a regular file of " + std::to_string(size) + " bytes");
    for (const auto& [key, values] : installer) {
        std::string value;
        fuzz::Check(ini.GetString(key, value) && value == values.back(),
                    "CIniFile: key \"" + fuzz::Printable(key) + "\" reads \"" + fuzz::Printable(value) + "\", expected \"" +
                        fuzz::Printable(values.back()) + "\"");
        int number = 12345;
        fuzz::Check(ini.GetInt(key, number) && number == Decimal(values.back()),
                    "CIniFile: \"" + fuzz::Printable(values.back()) + "\" reads as " + std::to_string(number) +
                        ", expected " + std::to_string(Decimal(values.back())));
    }

    CConfig_Dll dll;
    fuzz::Check(dll.LoadUserSetting(path), "CConfig_Dll refused a regular file of " + std::to_string(size) + " bytes");
    for (const auto& [key, values] : plugin) {
        std::string value;
        fuzz::Check(dll.GetValue(key, value) && value == values.back(),
                    "CConfig_Dll: key \"" + fuzz::Printable(key) + "\" reads \"" + fuzz::Printable(value) +
                        "\", expected \"" + fuzz::Printable(values.back()) + "\"");
        fuzz::Check(dll.GetValues(key) == values, "CConfig_Dll: the values of \"" + fuzz::Printable(key) + "\" differ");
        uint32_t number = 0x12345;
        fuzz::Check(dll.GetValueHex(key, number) && number == Hex(values.back()),
                    "CConfig_Dll: \"" + fuzz::Printable(values.back()) + "\" reads as " + std::to_string(number) +
                        ", expected " + std::to_string(Hex(values.back())));
        fuzz::Check(CConfig_Dll::ParseHex(values.back()) == number, "CConfig_Dll::ParseHex differs from GetValueHex");
    }

    // A key no line gives is missing in both, and the caller's value stays.
    std::string absent = "HubVID";
    while (installer.count(absent) || plugin.count(absent)) absent += '_';
    std::string text = "kept";
    int number = 7;
    uint32_t hex = 7;
    fuzz::Check(!ini.GetString(absent, text) && !ini.GetInt(absent, number) && text == "kept" && number == 7,
                "CIniFile found a key no line gives");
    fuzz::Check(!dll.GetValue(absent, text) && !dll.GetValueHex(absent, hex) && text == "kept" && hex == 7,
                "CConfig_Dll found a key no line gives");
    return 0;
}
