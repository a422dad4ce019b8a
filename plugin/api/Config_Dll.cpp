#include "plugin/api/Config_Dll.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/Msg.h"
#include "plugin/api/PluginPath.h"

bool CConfig_Dll::LoadUserSetting(const std::string& path) {
    std::ifstream in;
    std::filesystem::path file;
    if (pluginpath::IsRegularFile(path) && pluginpath::ToFsPath(path, file)) in.open(file, std::ios::binary);
    if (!in.is_open()) {
        CMsg::GetInstance()->Print(kLevelError, "CConfig_Dll::LoadUserSetting", "File is not exist,strPath is %s\n",
                                   path.c_str());
        return false;
    }
    // Read as bytes so that the result is the same on every platform: a line ends at a line
    // feed and a carriage return right before it is dropped; the last line counts without one.
    std::vector<std::string> lines;
    std::string line;
    // A UTF-8 byte-order mark is no part of the first key.
    static const char kBom[] = "\xEF\xBB\xBF";
    char head[3] = {};
    in.read(head, 3);
    if (in.gcount() != 3 || std::string(head, 3) != std::string(kBom, 3)) {
        in.clear();
        in.seekg(0);
    }
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r' && !in.eof()) line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
    }
    in.close();
    for (const std::string& l : lines) {
        size_t eq = l.find('=');
        if (eq == std::string::npos) m_entries.emplace_back(l, l);
        else m_entries.emplace_back(l.substr(0, eq), l.substr(eq + 1));
        m_values[m_entries.back().first] = m_entries.back().second;
    }
    return true;
}

bool CConfig_Dll::GetValue(const std::string& key, std::string& value) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        CMsg::GetInstance()->Print(kLevelError, "CConfig_Dll::GetValue", "Can not find suit %s value\n", key.c_str());
        return false;
    }
    value = it->second;
    return true;
}

bool CConfig_Dll::GetValueHex(const std::string& key, uint32_t& value) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        CMsg::GetInstance()->Print(kLevelError, "CConfig_Dll::GetValueHex", "Can not find suit %s value\n",
                                   key.c_str());
        return false;
    }
    value = ParseHex(it->second);
    return true;
}

std::vector<std::string> CConfig_Dll::GetValues(const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : m_entries)
        if (k == key) out.push_back(v);
    return out;
}

uint32_t CConfig_Dll::ParseHex(const std::string& text) {
    errno = 0;
    long long n = std::strtoll(text.c_str(), nullptr, 16);
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    return static_cast<uint32_t>(static_cast<int32_t>(n));
}
