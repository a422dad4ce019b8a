#include "common/LogResponder.h"

#include <cstring>
#include <string>

#include "platform/Host.h"
#include "platform/PackageFile.h"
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
    // The log lies in a folder others may write to: it is never written through a link (that
    // could empty and overwrite any file the process may write), and line feeds become the
    // platform's line end.
    m_pFile = std::make_unique<plat::WriteOnlyFile>();
    m_bOpen = m_pFile->Create(path) == 0;
}

CLogResponder::~CLogResponder() {
    if (m_bOpen) m_pFile->Close();
}

void CLogResponder::OnMessage(const char* text, int level) {
    if (level < m_nLevel || !m_bOpen || !text) return;
    m_pFile->WriteText(text);
}
