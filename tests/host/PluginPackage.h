#pragma once
// A package folder around a copy of a built plug-in module, loaded by its file name through
// PluginHost, as an installer loads a plug-in. A derived package writes "config.ini" and the
// files its scene needs into Folder().
#include <string>
#include <vector>

#include "tests/host/PluginHost.h"
#include "tests/support/TestFolder.h"

class PluginPackage {
public:
    PluginPackage(const PluginPackage&) = delete;
    PluginPackage& operator=(const PluginPackage&) = delete;

    PluginHost& Host() { return m_host; }
    const TestFolder& Folder() const { return m_dir; }
    // Loads the module and calls VQ_Initialize.
    bool Start();
    // VQ_Finalize and unload.
    void Stop();
    std::string Log() const { return m_dir.Read("info.txt"); }

protected:
    // Copies `moduleName` from the test program's folder into a new package folder.
    explicit PluginPackage(const std::string& moduleName);
    // Finalises and unloads a module still loaded (as the installer does at its end).
    ~PluginPackage();

    // VQ_UpdateFW, recording every percent the host's progress function receives.
    bool UpdateRecording(VqFwInfo& info, std::vector<int>& percents);

    TestFolder m_dir;
    PluginHost m_host;

private:
    std::string m_module;
    bool m_started = false;
};
