#pragma once
// A host that drives a plug-in module exactly as an installer does: it loads the module by
// its file name, binds the five entry points by name and calls them with 2137-byte records.
#include <string>

#include "common/VqApi.h"
#include "platform/DynamicLibrary.h"

class PluginHost {
public:
    PluginHost() = default;
    ~PluginHost() { Unload(); }
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads `path` and binds all five functions; false (and nothing loaded) when any is missing.
    bool Load(const std::string& path);
    // Unloads the module (without calling VQ_Finalize).
    void Unload();
    // Another function the loaded module exports, by name (null when none or nothing loaded).
    void* Symbol(const char* name) const;

    bool Initialize();
    void Finalize();
    bool GetVersionFromFwBin(VqFwInfo& info) { return m_fwBin(&info); }
    bool GetVersionFromDevice(VqFwInfo& info) { return m_device(&info); }
    bool UpdateFW(VqFwInfo& info, pfnUpdateProgress progress) { return m_update(&info, progress); }

    // A record as a host prepares it: the right size, host marks in both texts.
    static VqFwInfo NewInfo();

private:
    plat::LibraryHandle m_lib = nullptr;
    void* m_slot = nullptr;
    PFN_VQ_Initialize m_init = nullptr;
    PFN_VQ_Finalize m_final = nullptr;
    PFN_VQ_GetVersionFromFwBin m_fwBin = nullptr;
    PFN_VQ_GetVersionFromDevice m_device = nullptr;
    PFN_VQ_UpdateFW m_update = nullptr;
};
