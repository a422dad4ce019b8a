#include "plugin/discovery/RootHubFilter.h"

#include <algorithm>

#include "common/Msg.h"
#include "platform/DeviceTree.h"

CRootHubFilter::CRootHubFilter() { EnumHostController(); }

void CRootHubFilter::EnumHostController() {
    plat::DeviceSet set = plat::DeviceTree().GetClassDevs(plat::kGuidDevInterfaceUsbHostController);
    if (!set.valid) {
        CMsg::GetInstance()->Print(kLevelFlow, "CRootHubFilter::EnumHostController", "SetupDiGetClassDevs failed %d\n",
                                   static_cast<int>(set.lastError));
        return;
    }
    m_vecHostController = set.devices;
}

bool CRootHubFilter::Filter(DEVINST devInst) {
    DEVINST parent = 0;
    if (plat::DeviceTree().CmGetParent(devInst, parent) == plat::IDeviceTree::kCrSuccess &&
        std::find(m_vecHostController.begin(), m_vecHostController.end(), parent) != m_vecHostController.end()) {
        CMsg::GetInstance()->Print(kLevelDetail, "CRootHubFilter::Filter", "filter root hub return true.\n");
        return true;
    }
    CMsg::GetInstance()->Print(kLevelFlow, "CRootHubFilter::Filter", "filter root hub return false.\n");
    return false;
}
