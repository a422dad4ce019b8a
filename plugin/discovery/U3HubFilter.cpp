#include "plugin/discovery/U3HubFilter.h"

#include "common/Msg.h"
#include "plugin/discovery/DevProperty.h"

bool CU3HubFilter::Filter(DEVINST devInst) {
    if (CDevProperty::GetInstance()->IsU3Hub(devInst)) {
        CMsg::GetInstance()->Print(kLevelDetail, "CU3HubFilter::Filter", "filter u3 hub return true.\n");
        return true;
    }
    CMsg::GetInstance()->Print(kLevelFlow, "CU3HubFilter::Filter", "filter u3 hub return false.\n");
    return false;
}
