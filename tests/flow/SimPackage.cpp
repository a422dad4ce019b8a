/*
 * Builds a package folder for the simulated module (config.ini with the default plug-in keys
 * followed by the caller's, a firmware image cut to the requested size, and hubsim.ini), then
 * offers an inspection call into the loaded module. InOrder checks that log lines appear in
 * sequence.
 */
#include "tests/flow/SimPackage.h"

#include "platform/Host.h"
#include "sim/hub/FirmwareImage.h"

std::string SimPackage::ModuleName() { return std::string("ZorletSim") + plat::LibrarySuffix(); }

SimPackage::SimPackage(const std::string& config, const std::string& hubsim, uint16_t imageVersion,
                       uint32_t imageSize)
    : PluginPackage(ModuleName()) {
    // The caller's keys are appended after the defaults, so a repeated key in `config` overrides
    // its default.
    m_dir.Write("config.ini", "HubVID=0A1B\r\nHubPID=1234\r\nHubFWName=fw.bin\r\nPort=1\r\nLevel=1\r\n" + config);
    std::vector<uint8_t> image = sim::MakeFirmwareImage(imageVersion, imageSize);
    image.resize(imageSize);  // shorter than the version block: an image without a version
    m_dir.Write("fw.bin", std::string(image.begin(), image.end()));
    m_dir.Write("hubsim.ini", hubsim);
}

bool SimPackage::Inspect(ZorletSimInspection& out, uint32_t waitMs) {
    // The symbol is looked up on each call, so a null result means no loaded module and gives
    // false.
    auto inspect = reinterpret_cast<PFN_ZorletSim_Inspect>(m_host.Symbol(ZORLETSIM_INSPECT_NAME));
    out = ZorletSimInspection{};
    out.cbSize = sizeof out;
    out.nWaitMs = waitMs;
    return inspect != nullptr && inspect(&out);
}

bool SimPackage::Update(VqFwInfo& info, std::vector<int>& percents) { return UpdateRecording(info, percents); }

bool InOrder(const std::string& log, const std::vector<std::string>& lines, std::string* missing) {
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = log.find(line, at);
        if (found == std::string::npos) {
            if (missing) *missing = line;
            return false;
        }
        // The next search starts after this match, so overlapping or repeated lines must each
        // occur separately.
        at = found + line.size();
    }
    return true;
}
