// "hubsim.ini", the scene of the simulated plug-in: any bytes give one hub, every number is
// taken only when it is a plain hexadecimal number within its key's range (else the default
// stays), and the simulated machine is built from whatever the file said without harm.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "plugin/api/Config_Dll.h"
#include "sim/machine/SimMachine.h"
#include "sim/zorlet/HubSimIni.h"

namespace {

// The value of `key` when it is 1 to 8 hexadecimal digits (0x before them allowed) within
// [low, high]; else `fallback`.
uint32_t Expected(const CConfig_Dll& ini, const char* key, uint32_t low, uint32_t high, uint32_t fallback) {
    std::string text;
    if (!ini.Has(key)) return fallback;
    ini.GetValue(key, text);
    std::string digits = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 8) return fallback;
    uint32_t n = 0;
    for (char c : digits) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return fallback;
        n = n * 16 + static_cast<uint32_t>(d);
    }
    return n >= low && n <= high ? n : fallback;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string folder = fuzz::ScratchFolder();
    // A small flash image the scene may name ("FlashImage=image.bin").
    fuzz::WriteScratch("image.bin", in.ConsumeRandomLengthString(64));
    const std::string ini = in.ConsumeRemainingBytesAsString();
    const std::string path = fuzz::WriteScratch("hubsim.ini", ini);

    const sim::HubSimSettings settings = sim::ReadHubSimIni(folder);
    fuzz::Check(settings.machine.hubs.size() == 1, "the scene holds " + std::to_string(settings.machine.hubs.size()) + " hubs");
    const sim::SimHubSpec& hub = settings.machine.hubs[0];

    CConfig_Dll dll;
    dll.LoadUserSetting(path);
    const uint32_t level = Expected(dll, "Level", 1, 7, 1), port = Expected(dll, "Port", 1, 15, 1);
    fuzz::Check(hub.ports.size() == level && hub.ports.back() == static_cast<int>(port),
                "Level " + std::to_string(level) + ", Port " + std::to_string(port) + " gave " +
                    std::to_string(hub.ports.size()) + " ports ending in " + std::to_string(hub.ports.back()));
    const uint32_t pid = Expected(dll, "PID", 1, 0xFFFF, 0x1234);
    fuzz::Check(hub.config.vid == Expected(dll, "VID", 1, 0xFFFF, 0x0A1B) && hub.config.pid == pid &&
                    hub.config.romPid == Expected(dll, "RomPID", 1, 0xFFFF, pid) &&
                    hub.config.version == Expected(dll, "Version", 0, 0xFFFF, 0x0102),
                "an identity or version key was read wrongly from \"" + fuzz::Printable(ini) + "\"");
    fuzz::Check(hub.config.romCode == (Expected(dll, "RomCode", 0, 1, 0) == 1) &&
                    hub.config.dualBank == (Expected(dll, "DualBank", 0, 1, 0) == 1) &&
                    hub.config.suspendEnabled == (Expected(dll, "SuspendEnabled", 0, 1, 1) == 1) &&
                    settings.machine.elevated == (Expected(dll, "Elevated", 0, 1, 1) == 1) &&
                    settings.timeScale == Expected(dll, "TimeScale", 0, 1, 0),
                "a switch was read wrongly from \"" + fuzz::Printable(ini) + "\"");

    // The machine the plug-in would run on.
    sim::SimMachine machine(settings.machine);
    fuzz::Check(machine.HubCount() == 1, "the machine holds no hub");
    return 0;
}
