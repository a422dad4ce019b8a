#include "common/LogResponder.h"

#include <cstring>
#include <string>

#include "platform/Host.h"

CLogResponder::CLogResponder() {
    std::string path = plat::Host().ModulePath();
    size_t cut = path.find_last_of(plat::PathSeparator());
    if (cut == std::string::npos) return;
    Open(path.substr(0, cut + 1) + "info.txt");
}

CLogResponder::CLogResponder(const char* path) { Open(path ? path : ""); }

void CLogResponder::Open(const std::string& path) {
    if (path.empty() || path.size() + 1 > kPathSize) return;
    std::memcpy(m_szPath, path.c_str(), path.size() + 1);
    // Text mode: line feeds become the platform's line end.
    m_pStream = std::make_unique<std::ofstream>(m_szPath, std::ios::out | std::ios::trunc);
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
