#pragma once
// What a test host may read of the simulated machine inside a loaded ZorletSim module, beside
// the plug-in's five functions: one extra C function, bound by name like them. It reports the
// machine as it is at the call, so a host can check between two entry points what an
// operation left behind (open handles, the hub's power-saving permission, its mode and
// version, flash changed under a running firmware). Plain fixed-size fields only.
#include <cstdint>

extern "C" {

// Room for the hub's request names (sim::HubRequestNames, in that order).
#define ZORLETSIM_REQUEST_SLOTS 32

struct ZorletSimInspection {
    uint32_t cbSize;               // in: sizeof(ZorletSimInspection)
    uint32_t nWaitMs;              // in: virtual milliseconds to let pass first (a restart ends)
    uint32_t nOnBus;               // 1 while the hub is on the bus (also while restarting)
    uint32_t nInRomCode;           // 1 while it runs ROM code
    uint32_t nRunningVersion;      // version word of the running flash firmware, 0 in ROM code
    uint32_t nRunningFlashChanges; // erases and writes carried out under a running single-bank firmware
    uint32_t nPowerSaving;         // 1 while the hub's power-saving permission is on
    uint32_t nOpenInterfaces;      // device interface handles open now
    uint32_t nDriverOpens;         // opens of the proxy driver's control device now
    uint32_t nProxyHandles;        // hub handles the proxy driver holds now
    uint32_t nDriverLoaded;        // 1 while the proxy driver's service runs
    uint32_t nEnumerations;        // the hub's arrivals after leaving the bus, since the load
    uint32_t anRequests[ZORLETSIM_REQUEST_SLOTS];  // requests of each name that reached the hub
};

// The name a host binds.
#define ZORLETSIM_INSPECT_NAME "ZorletSim_Inspect"
// False when no machine has been built yet (before the first VQ_Initialize), when `out` is
// null or its cbSize is not sizeof(ZorletSimInspection).
typedef bool (*PFN_ZorletSim_Inspect)(ZorletSimInspection* out);
}
