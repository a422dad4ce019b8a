#include "tests/host/PluginHost.h"

#include <algorithm>

bool PluginHost::Load(const std::string& path) {
    Unload();
    m_lib = plat::LoadLibraryFile(path);
    if (!m_lib) return false;
    m_init = reinterpret_cast<PFN_VQ_Initialize>(plat::LibrarySymbol(m_lib, "VQ_Initialize"));
    m_final = reinterpret_cast<PFN_VQ_Finalize>(plat::LibrarySymbol(m_lib, "VQ_Finalize"));
    m_fwBin = reinterpret_cast<PFN_VQ_GetVersionFromFwBin>(plat::LibrarySymbol(m_lib, "VQ_GetVersionFromFwBin"));
    m_device = reinterpret_cast<PFN_VQ_GetVersionFromDevice>(plat::LibrarySymbol(m_lib, "VQ_GetVersionFromDevice"));
    m_update = reinterpret_cast<PFN_VQ_UpdateFW>(plat::LibrarySymbol(m_lib, "VQ_UpdateFW"));
    if (m_init && m_final && m_fwBin && m_device && m_update) return true;
    Unload();
    return false;
}

void PluginHost::Unload() {
    plat::FreeLibraryHandle(m_lib);
    m_lib = nullptr;
    m_init = nullptr;
    m_final = nullptr;
    m_fwBin = nullptr;
    m_device = nullptr;
    m_update = nullptr;
}

void* PluginHost::Symbol(const char* name) const { return m_lib ? plat::LibrarySymbol(m_lib, name) : nullptr; }

bool PluginHost::Initialize() { return m_init(&m_slot); }
void PluginHost::Finalize() { m_final(m_slot); }

VqFwInfo PluginHost::NewInfo() {
    VqFwInfo info{};
    info.cbSize = kVqFwInfoSize;
    const std::u16string mark = u"host text";
    std::copy(mark.begin(), mark.end(), info.szIcName);
    std::copy(mark.begin(), mark.end(), info.szMessage);
    return info;
}
