#pragma once
// The plug-in's process-wide state: the log and progress responders, the settings read from
// "config.ini", the image path and the display name. The host calls the entry points from
// one thread at a time, so none of this is locked.
#include <cstdint>
#include <string>

#include "common/DllResponder.h"
#include "common/LogResponder.h"
#include "common/VqApi.h"

struct PluginSettings {
    uint32_t nHubVID = 0;
    uint32_t nHubPID = 0;
    uint32_t nHubVID2 = 0;
    uint32_t nHubPID2 = 0;
    uint32_t nPort = 0;   // compared as a signed number
    uint32_t nLevel = 0;  // compared as a signed number; 1 or more turns the topology match on
    uint32_t nKernelVersion = 0;
    uint32_t nOldHubDev = 0;
};

extern CLogResponder* g_pLogResponder;  // process lifetime, created by the first VQ_Initialize
extern CDllResponder* g_pDllResponder;  // from the first VQ_UpdateFW to VQ_Finalize
extern PluginSettings g_settings;
extern std::string g_strFwPath;         // full path of the image file
extern std::u16string g_wstrIcName;     // display name, "Corvane Hub" at load

// The folder of the plug-in module with its trailing separator, as UTF-8 text (every path the
// plug-in builds is UTF-8, plugin/api/PluginPath.h); false when the module path holds no
// separator.
bool GetPluginFolder(std::string& folder);

// Logs the module's file version and last-write date ("Dll Version:... Build Date:...").
bool GetDllInfo();
// Copies the display name into szIcName (when it fits) and checks cbSize; on a wrong size
// writes "The size of the structure is incorrect!" into szMessage and returns false. A null
// record is refused with the log line "VqFwInfo is NULL".
bool CheckInfoSize(VqFwInfo* info);

// Writes `text` with its terminator into szMessage.
void SetInfoMessage(VqFwInfo* info, const char16_t* text);
// Fills nVersion from a version word: each byte as two lower-case hex digits read back as a
// decimal number up to the first non-digit (0x12 -> 12, 0x1A -> 1, 0xA5 -> 0); parts 3 and 4 are 0.
void FillVersion(VqFwInfo* info, uint16_t version);

// Ends the working objects of a device operation that are still alive (nothing before the
// device operations exist).
void EndWorkingObjects();

// The world the plug-in runs in. The product module runs on the platform's real seams and
// registers nothing; a module built on the simulated machine registers hooks (from a static
// initialiser) that build the machine at the first VQ_Initialize, beside the module, and keep
// its state at VQ_Finalize.
struct PluginEnvironment {
    // Called by every VQ_Initialize once the log is attached, with the plug-in folder.
    void (*start)(const std::string& pluginFolder);
    // Called by VQ_Finalize after the working objects are gone.
    void (*stop)();
};
// Registers `env` (not owned; null: none).
void SetPluginEnvironment(const PluginEnvironment* env);
// Run the registered hooks (nothing when none is registered).
void StartPluginEnvironment(const std::string& pluginFolder);
void StopPluginEnvironment();
