#pragma once
// The scene of the simulated plug-in, read from "hubsim.ini" beside the module with the
// plug-in's own line rules (numbers hexadecimal). Every key is optional; a file that names no
// hub still gives one hub with the defaults; a malformed value is logged and its default kept.
//
// Keys: VID, PID (0A1B, 1234), RomPID (PID), Level, Port (1, 1), Version (0102) or FlashImage
// (a file whose bytes are the flash at start), RomCode, DualBank, SelfCheck, OldHub,
// Companion (0 or 1, default 0), Elevated, HubService, SuspendEnabled (0 or 1, default 1),
// TimeScale (0 fast, 1 real speed), Fault (REQUEST:N:KIND, may be given several times),
// State (a file that keeps the hub's flash, mode and power setting between processes).
#include <string>

#include "sim/machine/SimMachine.h"

namespace sim {

struct HubSimSettings {
    SimMachineConfig machine;  // exactly one hub
    double timeScale = 0.0;
    std::string statePath;     // empty: nothing persists
};

// Reads "<folder>hubsim.ini" (a missing file gives the defaults). Paths in it are relative to
// `folder` unless absolute.
HubSimSettings ReadHubSimIni(const std::string& folder);

}  // namespace sim
