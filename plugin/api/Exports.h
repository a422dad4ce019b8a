#pragma once
// The plug-in's five exported C functions. Contracts:
//  - VQ_Initialize: reads "config.ini" beside the module and checks the image file; attaches
//    the log "info.txt" (created once per process). True when settings, image and log are usable.
//  - VQ_Finalize: ends leftover working objects, drops the progress responder and detaches
//    all responders. Call once before unloading, only after a successful VQ_Initialize.
//  - VQ_GetVersionFromFwBin / VQ_GetVersionFromDevice / VQ_UpdateFW: one device operation
//    each; szIcName is written every time, szMessage on the failures, nVersion on success.
//    Never call two of them at once.
#include "common/VqApi.h"

#if defined(_WIN32)
#define VQ_EXPORT __declspec(dllexport)
#else
#define VQ_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
VQ_EXPORT bool VQ_Initialize(void* slot);
VQ_EXPORT void VQ_Finalize(void* value);
VQ_EXPORT bool VQ_GetVersionFromFwBin(VqFwInfo* info);
VQ_EXPORT bool VQ_GetVersionFromDevice(VqFwInfo* info);
VQ_EXPORT bool VQ_UpdateFW(VqFwInfo* info, pfnUpdateProgress progress);
}
