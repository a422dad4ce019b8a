#include "plugin/discovery/USBDevFind.h"

#include <algorithm>
#include <iterator>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "plugin/access/IPropertyEx.h"
#include "plugin/api/IDev.h"
#include "plugin/discovery/IFilterEx.h"
#include "plugin/engine/RequestCMD.h"

IPropertyEx* CUSBDevFind::Access() { return CRequestCMD::GetInstance()->GetPropertyEx(); }

bool CUSBDevFind::IsFiltered(DEVINST devInst) {
    for (IFilterEx* filter : m_vecFilter)
        if (filter->Filter(devInst)) return true;
    return false;
}

bool CUSBDevFind::EnumAllDevs() {
    plat::DeviceSet set = plat::DeviceTree().GetClassDevs(*GetInterfaceGuid());
    if (!set.valid) {
        CMsg::GetInstance()->Print(kLevelFlow, "CUSBDevFind::EnumAllDevs", "SetupDiGetClassDevs failed %d\n",
                                   static_cast<int>(set.lastError));
        return false;
    }
    m_vecPresent.clear();
    for (DEVINST devInst : set.devices)
        if (!IsFiltered(devInst)) m_vecPresent.push_back(devInst);
    return true;
}

void CUSBDevFind::ComparePoll() {
    std::sort(m_vecPresent.begin(), m_vecPresent.end());
    m_vecPresent.erase(std::unique(m_vecPresent.begin(), m_vecPresent.end()), m_vecPresent.end());
    m_vecArrived.clear();
    m_vecRemoved.clear();
    std::set_difference(m_vecPresent.begin(), m_vecPresent.end(), m_vecKnown.begin(), m_vecKnown.end(),
                        std::back_inserter(m_vecArrived));
    std::set_difference(m_vecKnown.begin(), m_vecKnown.end(), m_vecPresent.begin(), m_vecPresent.end(),
                        std::back_inserter(m_vecRemoved));
    m_vecKnown = m_vecPresent;
}

void CUSBDevFind::EnumAndCompare() {
    // A failed enumeration leaves the known list as it is: the poll reports no change.
    m_vecArrived.clear();
    m_vecRemoved.clear();
    if (EnumAllDevs()) ComparePoll();
}

void CUSBDevFind::HandleRemovals() {
    for (DEVINST devInst : m_vecRemoved) {
        for (IDev* dev : m_vecDev) {
            if (!dev->IsSameDevInst(devInst)) continue;
            if (IPropertyEx* access = Access()) access->Vq_CloseDevice();
            dev->Remove();
            break;
        }
    }
}

bool CUSBDevFind::Handshake(int tries) {
    for (int i = 0; i < tries; ++i) {
        if (CRequestCMD::GetInstance()->VqHub_SetVdCmd(hubproto::kModeCommand) == 0) return true;
        plat::Clock().Sleep(kHandshakeSleepMs);
    }
    return false;
}

void CUSBDevFind::ArriveAllDevs() {
    EnumAndCompare();
    HandleRemovals();
    int oldSSValue = 0;
    for (DEVINST devInst : m_vecArrived) {
        for (IDev* dev : m_vecDev) {
            if (!dev->IsMatch(devInst)) continue;
            IPropertyEx* access = Access();
            if (access == nullptr || access->Vq_OpenDeviceByDevInst(devInst, &oldSSValue) != 0) continue;
            if (Handshake(kHandshakeTries)) {
                dev->Arrive(devInst, static_cast<uint32_t>(oldSSValue));
                return;
            }
            CMsg::GetInstance()->Print(kLevelFlow, "CUSBDevFind::ArriveAllDevs", "Polling connect with hub fail.\n");
            break;
        }
    }
}

void CUSBDevFind::ArriveAllDevsEx() {
    EnumAndCompare();
    HandleRemovals();
    CMsg* msg = CMsg::GetInstance();
    if (m_bFirstPass == 1)
        for (DEVINST devInst : m_vecArrived)
            for (IDev* dev : m_vecDev)
                if (dev->IsMatch(devInst)) m_vecCandidate.push_back(devInst);
    if (m_vecCandidate.empty()) {
        msg->Print(kLevelFlow, "CUSBDevFind::ArriveAllDevsEx", "Can not find suit device.\n");
        return;
    }
    msg->Print(kLevelFlow, "CUSBDevFind::ArriveAllDevsEx", "Suit device num is %d\n.",
               static_cast<int>(m_vecCandidate.size()));
    m_bFirstPass = 0;
    DEVINST devInst = m_vecCandidate.front();
    for (IDev* dev : m_vecDev) {
        IPropertyEx* access = Access();
        if (access == nullptr || access->Vq_OpenDeviceByDevInst(devInst) != 0) continue;
        if (Handshake(kHandshakeTriesEx))
            dev->Arrive(devInst);
        else
            msg->Print(kLevelFlow, "CUSBDevFind::ArriveAllDevsEx", "Polling connect with hub fail.\n");
        break;
    }
    m_vecCandidate.erase(m_vecCandidate.begin());
}

bool CUSBDevFind::DummyRemove(IDev* dev) {
    CMsg::GetInstance()->Print(kLevelDetail, "CUSBDevFind::DummyRemove", "Into dummy remove function\n");
    if (IPropertyEx* access = Access()) access->Vq_CloseDevice();
    m_vecKnown.clear();
    dev->Remove();
    return true;
}

bool CUSBDevFind::ForceRemove(IDev* dev) {
    CMsg::GetInstance()->Print(kLevelDetail, "CUSBDevFind::ForceRemove", "Into force remove function\n");
    if (IPropertyEx* access = Access()) access->Vq_CloseDevice();
    m_vecKnown.clear();
    dev->ResetState();
    return true;
}
