#include "installer/core/IniFile.h"

#include <algorithm>
#include <climits>

#include "installer/core/CommonFunc.h"
#include "installer/core/ConfigLines.h"
#include "installer/core/PackageLimits.h"
#include "platform/Directory.h"
#include "platform/Host.h"
#include "platform/PackageFile.h"

bool CIniFile::Load(const std::string& name) {
    return LoadFile(CCommonFunc::GetProgramFolder() + plat::PathSeparator() + name);
}

bool CIniFile::LoadFile(const std::string& path) {
    if (!plat::IsFile(path)) return false;
    // Only a regular file of sane size is read (a link to a device or a FIFO would never end).
    std::string bytes;
    if (plat::ReadWholeFile(path, kMaxConfigBytes, bytes) != 0) return false;
    m_values.clear();
    for (const std::string& line : configtext::Lines(bytes)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) m_values[""] = line;
        else m_values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
}

bool CIniFile::GetString(const std::string& key, std::string& value) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return false;
    value = it->second;
    return true;
}

bool CIniFile::GetInt(const std::string& key, int& value) const {
    std::string text;
    if (!GetString(key, text)) return false;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = std::min(n * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    n = negative ? -n : std::min(n, static_cast<long long>(INT_MAX));
    value = static_cast<int>(n);
    return true;
}
