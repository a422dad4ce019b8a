#include "sim/zorlet/HubSimIni.h"

#include <cctype>
#include <filesystem>

#include "common/Msg.h"
#include "plugin/api/Config_Dll.h"
#include "sim/hub/SceneFile.h"

namespace sim {
namespace {

constexpr const char* kPlace = "ZorletSim";
// Limits of what the scene's files may hold: a settings file of a few lines, a flash image of
// the largest flash the emulated hub models.
constexpr uint64_t kIniMaxBytes = 64 * 1024;
constexpr uint64_t kImageMaxBytes = 16 * 1024 * 1024;

void LogMalformed(const std::string& key, const std::string& value) {
    CMsg::GetInstance()->Print(kLevelError, kPlace, "hubsim.ini: %s=%s is malformed, default kept\n", key.c_str(),
                               value.c_str());
}

// A hexadecimal number with an optional 0x, nothing else around it.
bool ParseStrictHex(const std::string& text, uint32_t& out) {
    size_t at = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
    if (at == text.size() || text.size() - at > 8) return false;
    for (size_t i = at; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    out = CConfig_Dll::ParseHex(text);
    return true;
}

class Reader {
public:
    explicit Reader(const CConfig_Dll& config) : m_config(config) {}

    // The value of `key` when present and within [low, high]; otherwise `value` is kept.
    template <typename T>
    void Number(const char* key, T& value, uint32_t low, uint32_t high) {
        std::string text;
        if (!m_config.Has(key) || !m_config.GetValue(key, text)) return;
        uint32_t n = 0;
        if (!ParseStrictHex(text, n) || n < low || n > high) return LogMalformed(key, text);
        value = static_cast<T>(n);
    }
    void Flag(const char* key, bool& value) {
        uint32_t n = value ? 1 : 0;
        Number(key, n, 0, 1);
        value = n != 0;
    }
    bool Text(const char* key, std::string& value) {
        return m_config.Has(key) && m_config.GetValue(key, value) && !value.empty();
    }

private:
    const CConfig_Dll& m_config;
};

std::string Resolve(const std::string& folder, const std::string& path) {
    bool absolute = false;
    try {
        absolute = std::filesystem::u8path(path).is_absolute();
    } catch (...) {
        // Not a path this system can name: taken as relative, and then refused when it is read.
    }
    return absolute ? path : folder + path;
}

}  // namespace

HubSimSettings ReadHubSimIni(const std::string& folder) {
    HubSimSettings settings;
    SimHubSpec hub;
    hub.config.vid = 0x0A1B;
    hub.config.pid = 0x1234;
    hub.config.version = 0x0102;
    hub.config.selfCheck = false;

    CConfig_Dll config;
    const std::string iniPath = folder + "hubsim.ini";
    std::string bytes, reason;
    if (ReadSceneFile(iniPath, kIniMaxBytes, true, bytes, reason)) {
        config.LoadUserSetting(iniPath);
    } else if (reason != "missing") {
        CMsg::GetInstance()->Print(kLevelError, kPlace, "hubsim.ini is %s, ignored: the defaults are used\n",
                                   reason.c_str());
    }
    Reader read(config);

    read.Number("VID", hub.config.vid, 1, 0xFFFF);
    read.Number("PID", hub.config.pid, 1, 0xFFFF);
    hub.config.romPid = hub.config.pid;
    read.Number("RomPID", hub.config.romPid, 1, 0xFFFF);
    int level = 1, port = 1;
    read.Number("Level", level, 1, 7);
    read.Number("Port", port, 1, 15);
    hub.ports.assign(static_cast<size_t>(level - 1), 1);
    hub.ports.push_back(port);

    read.Number("Version", hub.config.version, 0, 0xFFFF);
    std::string imagePath;
    if (read.Text("FlashImage", imagePath)) {
        std::string image;
        if (!ReadSceneFile(Resolve(folder, imagePath), kImageMaxBytes, true, image, reason)) {
            CMsg::GetInstance()->Print(kLevelError, kPlace, "hubsim.ini: FlashImage=%s is %s, default kept\n",
                                       imagePath.c_str(), reason.c_str());
        } else if (image.empty()) {
            LogMalformed("FlashImage", imagePath);
        } else {
            hub.config.image.assign(image.begin(), image.end());
        }
    }
    read.Flag("RomCode", hub.config.romCode);
    read.Flag("DualBank", hub.config.dualBank);
    read.Flag("SelfCheck", hub.config.selfCheck);
    read.Flag("OldHub", hub.config.oldHub);
    read.Flag("Companion", hub.config.companion);
    read.Flag("SuspendEnabled", hub.config.suspendEnabled);
    read.Flag("Elevated", settings.machine.elevated);
    read.Flag("HubService", settings.machine.hubService);
    uint32_t scale = 0;
    read.Number("TimeScale", scale, 0, 1);
    settings.timeScale = scale;
    for (const std::string& text : config.GetValues("Fault")) {
        HubFault fault;
        if (ParseHubFault(text, fault)) hub.config.faults.push_back(fault);
        else LogMalformed("Fault", text);
    }
    std::string state;
    if (read.Text("State", state)) settings.statePath = Resolve(folder, state);

    settings.machine.hubs.push_back(std::move(hub));
    return settings;
}

}  // namespace sim
