#include "plugin/engine/HubDev.h"

#include "common/Msg.h"
#include "plugin/engine/FwFinder.h"
#include "plugin/engine/RequestCMD.h"

bool CHubDev::GetVersionFromBuf(uint16_t* version, int kernelFlag) {
    return GetImageVersion(m_vecFwBuf, kernelFlag, version);
}

bool CHubDev2::Reset2RomEx() {
    static const char* const kPlace = "CHubDev2::Reset2RomEx";
    CMsg* msg = CMsg::GetInstance();
    msg->Print(kLevelFlow, kPlace, "Enter--->\n");
    bool result = false;
    if (CanReset2Rom() && CRequestCMD::GetInstance()->Vq_FWReset(2, 0) == 0) {
        m_pCurState->OnReset();
        LogCurrentState(kPlace);
        result = true;
    }
    msg->Print(kLevelFlow, kPlace, "<----Exit result is %s\n", result ? "true" : "false");
    return result;
}
