#pragma once
// The installer's record of one loaded plug-in.
#include "common/VqApi.h"
#include "platform/DynamicLibrary.h"

struct VqInfo {
    plat::LibraryHandle hModule = nullptr;  // the loaded library
    void* pContext = nullptr;               // its address goes to VQ_Initialize, its value to VQ_Finalize
    bool bInitialized = false;              // VQ_Initialize succeeded: VQ_Finalize is due at the end
    bool bNeedUpdate = false;               // the IC's firmware is older than the package's
    bool bUsable = false;                   // initialised, and no version read of it has failed
    // The records are byte-packed; aligned here, so that a plug-in gets its 64-bit size, its
    // UTF-16 texts and its version numbers at their natural alignment.
    alignas(8) VqFwInfo binInfo{};          // package side: VQ_GetVersionFromFwBin
    alignas(8) VqFwInfo devInfo{};          // device side: VQ_GetVersionFromDevice, VQ_UpdateFW
    PFN_VQ_Initialize pfnInitialize = nullptr;
    PFN_VQ_Finalize pfnFinalize = nullptr;
    PFN_VQ_GetVersionFromDevice pfnGetVersionFromDevice = nullptr;
    PFN_VQ_GetVersionFromFwBin pfnGetVersionFromFwBin = nullptr;
    PFN_VQ_UpdateFW pfnUpdateFW = nullptr;
};
