// A full update of one image on the simulated hub with its realistic timing model, timed on
// the virtual clock and on the host:
//   update_bench <image bytes> [<image bytes> ...]
// For each image it prints the update's duration on the virtual clock, the part the hub's own
// modelled work and re-enumerations account for, their ratio, the time the host's waits and
// polling add, the host's CPU time for the update and the process's peak memory so far.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "common/Msg.h"
#include "plugin/api/DeviceOperations.h"
#include "plugin/api/PluginState.h"
#include "plugin/engine/IMpFlow.h"
#include "sim/hub/FirmwareImage.h"
#include "sim/machine/SimMachine.h"
#include "tests/support/TestFolder.h"

namespace {

// Peak resident memory of this process in KiB (Linux; 0 where /proc is not there).
long PeakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

bool RunOnce(uint32_t imageBytes) {
    TestFolder dir;
    std::vector<uint8_t> image = sim::MakeFirmwareImage(0x0110, imageBytes);
    image.resize(imageBytes > image.size() ? imageBytes : image.size());
    dir.Write("fw.bin", std::string(image.begin(), image.end()));

    sim::SimMachineConfig config;
    sim::SimHubSpec hub;
    hub.config.vid = 0x0A1B;
    hub.config.pid = 0x1234;
    hub.config.version = 0x0102;
    hub.config.selfCheck = false;  // read-back comparison: the longer of the two checks
    hub.config.flashSize = static_cast<uint32_t>(image.size());
    config.hubs.push_back(hub);
    sim::SimMachine machine(config);
    machine.Files().PutFile(u"C:\\VxsUpx.sys", sim::SimMachine::ProxyDriverImage());
    machine.Install();

    g_settings = PluginSettings{};
    g_settings.nHubVID = 0x0A1B;
    g_settings.nHubPID = 0x1234;
    g_settings.nLevel = 1;
    g_settings.nPort = 1;
    g_strFwPath = dir.File("fw.bin");

    const uint64_t virtualStart = machine.Clock().NowUs();
    const uint64_t workStart = machine.Hub(0).ModelledWorkUs();
    const std::clock_t cpuStart = std::clock();
    bool ok = InitDevFlow() && g_pFlow->DevUpdate();
    UnInitClearUp();
    const std::clock_t cpuEnd = std::clock();
    const double virtualMs = static_cast<double>(machine.Clock().NowUs() - virtualStart) / 1000.0;
    const double hubMs = static_cast<double>(machine.Hub(0).ModelledWorkUs() - workStart) / 1000.0;
    const double cpuMs = 1000.0 * static_cast<double>(cpuEnd - cpuStart) / CLOCKS_PER_SEC;
    std::printf("image %7u bytes: %s, virtual %8.1f ms, hub work %8.1f ms (%.3f of it), host waits %6.1f ms, "
                "host CPU %6.1f ms (%.3f%% of virtual), peak memory %ld KiB\n",
                imageBytes, ok ? "updated" : "FAILED", virtualMs, hubMs, virtualMs > 0 ? hubMs / virtualMs : 0.0,
                virtualMs - hubMs, cpuMs, virtualMs > 0 ? 100.0 * cpuMs / virtualMs : 0.0, PeakMemoryKiB());
    machine.Uninstall();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<uint32_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 0)));
    if (sizes.empty()) sizes = {64 * 1024, 256 * 1024};
    bool ok = true;
    for (uint32_t size : sizes) ok = RunOnce(size) && ok;
    return ok ? 0 : 1;
}
