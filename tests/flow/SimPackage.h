#pragma once
// A package folder around a copy of the built ZorletSim module: "config.ini" with the plug-in
// keys, a firmware image and "hubsim.ini" with the scene. Loaded by file name through
// PluginHost, exactly as an installer loads a plug-in.
#include <string>
#include <vector>

#include "sim/zorlet/ZorletSimInspect.h"
#include "tests/host/PluginPackage.h"

class SimPackage : public PluginPackage {
public:
    // `config`: plug-in keys (one "Key=Value" per line) added to the defaults HubVID=0A1B,
    // HubPID=1234, HubFWName=fw.bin, Port=1, Level=1 (a later line of a key wins).
    // `hubsim`: lines of "hubsim.ini". `imageVersion`/`imageSize`: the image written to fw.bin.
    explicit SimPackage(const std::string& config = "", const std::string& hubsim = "",
                        uint16_t imageVersion = 0x0110, uint32_t imageSize = 0x10000);

    void Rewrite(const std::string& name, const std::string& content) { m_dir.Write(name, content); }

    // Runs VQ_UpdateFW, recording every percent the host's progress function receives.
    bool Update(VqFwInfo& info, std::vector<int>& percents);
    // The simulated machine of the loaded module as ZorletSim_Inspect reports it, after
    // `waitMs` virtual milliseconds; false when nothing is loaded or no machine is built yet.
    bool Inspect(ZorletSimInspection& out, uint32_t waitMs = 0);

    static std::string ModuleName();
};

// True when `lines` occur in `log` in this order (each as a substring of a later line).
bool InOrder(const std::string& log, const std::vector<std::string>& lines, std::string* missing = nullptr);
