#include "common/LogResponder.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Host.h"
#include "platform/Text.h"

CLogResponder::CLogResponder() {
    // From the wide module name, so that a folder outside the ANSI code page keeps its name.
    std::string path = plat::Utf16ToUtf8(plat::Host().ModulePathW());
    size_t cut = path.find_last_of(plat::PathSeparator());
    if (cut == std::string::npos) return;
    Open(path.substr(0, cut + 1) + "info.txt");
}

CLogResponder::CLogResponder(const char* path) { Open(path ? path : ""); }

void CLogResponder::Open(const std::string& path) {
    if (path.empty() || path.size() + 1 > kPathSize) return;
    std::memcpy(m_szPath, path.c_str(), path.size() + 1);
    // Text mode: line feeds become the platform's line end.
    try {
        m_pStream = std::make_unique<std::ofstream>(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                                    std::ios::out | std::ios::trunc);
    } catch (...) {  // a path that is not UTF-8 where the system's paths are UTF-16: the log stays off
        return;
    }
    m_bOpen = m_pStream->is_open();
}

CLogResponder::~CLogResponder() {
    if (m_bOpen) m_pStream->close();
}

void CLogResponder::OnMessage(const char* text, int level) {
    if (level < m_nLevel || !m_bOpen) return;
    *m_pStream << text;
    m_pStream->flush();
}
