#include "plugin/discovery/VidPidMatch.h"

#include <cstdio>

#include "common/Msg.h"
#include "plugin/api/IDev.h"
#include "plugin/discovery/DevProperty.h"

bool CVidPidMatch::Match(DEVINST devInst, IDev* dev) {
    for (uint32_t index = 0;; ++index) {
        int pid = 0, vid = 0;
        if (!dev->GetVidPid(&pid, &vid, &index)) break;
        char text[32];
        std::snprintf(text, sizeof text, "VID_%04X&PID_%04X", static_cast<unsigned>(vid), static_cast<unsigned>(pid));
        std::u16string wide(text, text + std::char_traits<char>::length(text));
        if (CDevProperty::GetInstance()->HasHardwareId(devInst, wide)) {
            CMsg::GetInstance()->Print(kLevelDetail, "CVidPidMatch::Match", "match id return true.\n");
            return true;
        }
    }
    CMsg::GetInstance()->Print(kLevelFlow, "CVidPidMatch::Match", "match id return false.\n");
    return false;
}
