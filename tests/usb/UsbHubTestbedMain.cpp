// usbhub-testbed: presents an emulated hub on a umockdev testbed and runs a command against
// it, for example updeck-cli on a package with the real Zorlet.so:
//
//   umockdev-wrapper usbhub-testbed [--vid 0A1B] [--pid 1234] [--rom-pid 1233] [--version 0102]
//       [--ports 1[.2...]] [--flash-kib 128] [--time-scale 1] [--state FILE] [--fault REQUEST:N:KIND]...
//       -- COMMAND [ARGUMENTS...]
//
// The command inherits the testbed (UMOCKDEV_DIR) and the preload library, so its libusb sees
// the hub's sysfs folder, usbfs node and uevents. At the end the hub's state is saved (--state),
// and the real-time figures go to standard error: how long the command ran, how long after each
// return of the hub to the bus the command opened it again. Exits with the command's status
// (127 when it cannot start, 125 when the testbed cannot be made).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/hub/HubFault.h"
#include "tests/usb/HubTestbed.h"

// The parent's environment, handed unchanged to posix_spawnp so the command inherits the testbed
// settings.
extern char** environ;

namespace {

// Parses hex into 16 bits and writes `value` only on success; an empty string, trailing characters
// or anything above 0xFFFF fails. strtoul also accepts a leading "0x", so "0x1234" and "1234" give
// the same value.
bool Hex16(const char* text, uint16_t& value) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 16);
    if (!*text || *end || v > 0xFFFF) return false;
    value = static_cast<uint16_t>(v);
    return true;
}

// Splits a dotted path such as "1.2.3" into {1, 2, 3}, each part a whole number from 1 to 15. An
// empty part fails, as in "", "1." or "1..2"; `ports` is cleared first and may be left partly
// filled on failure.
bool Ports(const std::string& text, std::vector<int>& ports) {
    ports.clear();
    size_t at = 0;
    while (at <= text.size()) {
        size_t dot = text.find('.', at);
        std::string part = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        char* end = nullptr;
        long port = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end || port < 1 || port > 15) return false;
        ports.push_back(static_cast<int>(port));
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return !ports.empty();
}

// Returns 125, the status for a testbed that cannot be made, so every usage error exits with it.
int Usage() {
    std::fprintf(stderr,
                 "usage: umockdev-wrapper usbhub-testbed [--vid HEX] [--pid HEX] [--rom-pid HEX] [--version HEX]\n"
                 "           [--ports N[.N...]] [--flash-kib N] [--time-scale X] [--state FILE] [--fault REQUEST:N:KIND]...\n"
                 "           -- COMMAND [ARGUMENTS...]\n");
    return 125;
}

// Prints a version word as two hex byte pairs: 0x0102 becomes "01.02", six characters with the
// terminator.
std::string Version(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x.%02x", v >> 8, v & 0xFF);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    usbtest::HubTestbedOptions options;
    // Defaults match the HubVID and HubPID a UsbPackage writes unless told otherwise.
    options.hub.vid = 0x0A1B;
    options.hub.pid = 0x1234;
    options.hub.version = 0x0102;
    int i = 1;
    // Each option takes exactly one value. Parsing stops at "--", after which argv[i] is the
    // command and argv + i its argument vector.
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // An option with nothing after it is a usage error.
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--vid") ok = Hex16(value, options.hub.vid);
        else if (arg == "--pid") ok = Hex16(value, options.hub.pid);
        else if (arg == "--rom-pid") ok = Hex16(value, options.hub.romPid);
        else if (arg == "--version") ok = Hex16(value, options.hub.version);
        else if (arg == "--ports") ok = Ports(value, options.ports);
        else if (arg == "--flash-kib") {
            // The size is given in KiB and must lie within 64 to 16384; --flash-kib 128 stores
            // 131072 bytes.
            const unsigned long kib = std::strtoul(value, nullptr, 10);
            ok = kib >= 64 && kib <= 16384;
            options.hub.flashSize = static_cast<uint32_t>(kib * 1024);
        }
        else if (arg == "--time-scale") ok = (options.timeScale = std::atof(value)) > 0.0;
        else if (arg == "--state") options.statePath = value;
        else if (arg == "--fault") ok = sim::ParseHubFaults(value, options.hub.faults);
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "usbhub-testbed: bad value for %s: %s\n", arg.c_str(), value);
            return Usage();
        }
    }
    // Reached with i == argc when there is no "--" or nothing follows it.
    if (i >= argc) return Usage();

    usbtest::HubTestbed testbed(options);
    std::string error;
    if (!testbed.Start(error)) {
        std::fprintf(stderr, "usbhub-testbed: %s\n", error.c_str());
        return 125;
    }
    sim::EmulatedHub& hub = testbed.Hub();
    std::fprintf(stderr,
                 "usbhub-testbed: emulated hub %04X:%04X at %s on %s (sysfs %s), presented by umockdev to the real "
                 "libusb\n",
                 hub.Vid(), hub.ActivePid(), Version(hub.RunningVersion()).c_str(), testbed.DevNode().c_str(),
                 testbed.SysfsName().c_str());

    // Run time is measured on the monotonic clock, from just before the spawn to the end of the
    // wait.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    // argv + i ends with argv's own terminating null, so it can be passed directly as the
    // command's argument vector; PATH is searched for argv[i].
    if (posix_spawnp(&child, argv[i], nullptr, nullptr, argv + i, environ) != 0) {
        std::fprintf(stderr, "usbhub-testbed: cannot start %s: %s\n", argv[i], std::strerror(errno));
        return 127;
    }
    int status = 0;
    // A signal that interrupts waitpid only restarts the wait, so `status` belongs to the child.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const auto end = std::chrono::steady_clock::now();
    // A command killed by a signal reports 128 plus the signal number, as shells do: SIGKILL (9)
    // gives 137.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    std::vector<usbtest::HubArrival> arrivals = testbed.Arrivals();
    std::string noticed;
    // Arrival 0 is the hub's first appearance and is skipped. Each later one is a return to the
    // bus, reported as the delay from being added to the command's first open, or "never".
    for (size_t n = 1; n < arrivals.size(); ++n) {
        const auto& a = arrivals[n];
        char item[96];
        if (a.opened)
            std::snprintf(item, sizeof item, "%s%.1f ms (%s)", noticed.empty() ? "" : ", ",
                          std::chrono::duration<double, std::milli>(a.firstOpen - a.added).count(),
                          a.romCode ? "ROM code" : "flash");
        else
            std::snprintf(item, sizeof item, "%snever (%s)", noticed.empty() ? "" : ", ", a.romCode ? "ROM code" : "flash");
        noticed += item;
    }
    std::fprintf(stderr,
                 "usbhub-testbed: the command ran %.2f s; %zu control transfers reached the hub; it now runs %s%s; "
                 "its hub work took %.2f s on its own clock (time scale %g)\n",
                 std::chrono::duration<double>(end - start).count(), testbed.HubUrbs().size(),
                 hub.InRomCode() ? "ROM code" : "flash firmware ", hub.InRomCode() ? "" : Version(hub.RunningVersion()).c_str(),
                 static_cast<double>(hub.ModelledWorkUs()) / 1e6, options.timeScale);
    std::fprintf(stderr, "usbhub-testbed: files open on the hub: %d; its power/control: %s\n", testbed.OpenHubFiles(),
                 testbed.DevNode().empty() ? "(off the bus)" : testbed.PowerControl().c_str());
    // Printed only when the hub left the bus and came back at least once.
    if (arrivals.size() > 1)
        std::fprintf(stderr, "usbhub-testbed: the hub came back %zu times; the command opened it again after %s\n",
                     arrivals.size() - 1, noticed.c_str());
    testbed.Stop();
    // A failed save turns a successful run into status 1, but a non-zero status from the command
    // is kept.
    if (!options.statePath.empty() && !hub.SaveState(options.statePath)) {
        std::fprintf(stderr, "usbhub-testbed: cannot save the hub's state in %s\n", options.statePath.c_str());
        if (code == 0) return 1;
    }
    return code;
}
