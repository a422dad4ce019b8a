// The three device entry points. The device work behind them is not built yet: each checks
// its record and reports that the operation is not available.
#include "common/Msg.h"
#include "plugin/api/Exports.h"
#include "plugin/api/PluginState.h"

namespace {

bool NotAvailable(const char* place, VqFwInfo* info) {
    CMsg* msg = CMsg::GetInstance();
    msg->Print(kLevelFlow, place, "---> Enter\n");
    if (!CheckInfoSize(info)) return false;
    SetInfoMessage(info, u"The device operation is not available");
    msg->Print(kLevelError, place, "The device operation is not available\n");
    msg->Print(kLevelFlow, place, "<--- Exit,Fail\n");
    return false;
}

}  // namespace

void EndWorkingObjects() {}

extern "C" bool VQ_GetVersionFromFwBin(VqFwInfo* info) { return NotAvailable("VQ_GetVersionFromFwBin", info); }

extern "C" bool VQ_GetVersionFromDevice(VqFwInfo* info) { return NotAvailable("VQ_GetVersionFromDevice", info); }

extern "C" bool VQ_UpdateFW(VqFwInfo* info, pfnUpdateProgress /*progress*/) {
    return NotAvailable("VQ_UpdateFW", info);
}
