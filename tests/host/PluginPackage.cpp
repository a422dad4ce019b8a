#include "tests/host/PluginPackage.h"

#include <filesystem>
#include <mutex>

namespace {
// The progress function is a plain C function: one recording at a time.
std::mutex g_progressLock;
std::vector<int>* g_percents = nullptr;
int RecordProgress(int percent) {
    if (g_percents) g_percents->push_back(percent);
    return 0;
}
}  // namespace

PluginPackage::PluginPackage(const std::string& moduleName) : m_module(moduleName) {
    std::filesystem::copy_file(ProgramFolder() + m_module, m_dir.File(m_module));
}

PluginPackage::~PluginPackage() {
    if (m_started) Stop();
}

bool PluginPackage::Start() {
    m_started = m_host.Load(m_dir.File(m_module)) && m_host.Initialize();
    return m_started;
}

void PluginPackage::Stop() {
    m_host.Finalize();
    m_host.Unload();
    m_started = false;
}

bool PluginPackage::UpdateRecording(VqFwInfo& info, std::vector<int>& percents) {
    std::lock_guard<std::mutex> guard(g_progressLock);
    g_percents = &percents;
    bool ok = m_host.UpdateFW(info, &RecordProgress);
    g_percents = nullptr;
    return ok;
}
