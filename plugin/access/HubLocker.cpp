// CHubLocker: the open of a hub through the proxy driver, closed again when it goes.
#include "plugin/access/HubLocker.h"

#include <string>

#include "common/Msg.h"
#include "platform/DeviceIo.h"
#include "platform/DeviceTree.h"
#include "platform/Text.h"
#include "plugin/access/LastError.h"
#include "plugin/access/PropertyEx.h"
#include "plugin/access/ProxyDriver.h"

namespace {

constexpr const char* kFunc = "CPropertyEx::Vq_OpenDeviceByDevInst";
CMsg* Log() { return CMsg::GetInstance(); }

}  // namespace

uint32_t CrToWin32(uint32_t cr) {
    switch (cr) {
        case plat::IDeviceTree::kCrSuccess: return 0;
        case plat::IDeviceTree::kCrNoSuchDevnode: return plat::err::kFileNotFound;
        case plat::IDeviceTree::kCrBufferSmall: return plat::err::kInsufficientBuffer;
        default: return plat::err::kGenFailure;
    }
}

uint32_t ReadInstanceId(DEVINST devInst, std::u16string& id, const char* place) {
    if (uint32_t cr = plat::DeviceTree().CmGetDeviceId(devInst, id, 200)) {
        Log()->Print(1, place, "CM_Get_Device_ID failed 0x%x\n", cr);
        return CrToWin32(cr);
    }
    return 0;
}

CHubLocker::CHubLocker(CPropertyEx& access, CProxyDriver& driver, DEVINST devInst, int* oldSSValue)
    : m_access(access), m_driver(driver), m_devInst(devInst) {
    m_result = Open(oldSSValue);
}

CHubLocker::~CHubLocker() {
    if (m_file != plat::kNullHandle && m_file != plat::kInvalidHandle) plat::DeviceIo().Close(m_file);
    if (m_proxy != plat::kNullHandle) m_driver.VqProxy_Close(m_proxy);
    if (m_result != 0 && m_switchedOff && m_found == -1) {
        Log()->Print(1, kFunc, "Open failed, turn Hub power save mode on again\n");
        m_access.Vq_TurnOnHubSS(m_devInst);
    }
}

uint32_t CHubLocker::Open(int* oldSSValue) {
    if (!m_access.TurnHubSS(m_devInst, false, oldSSValue, &m_found)) {
        Log()->Print(1, kFunc, "Turn off Hub power save mode Fail\n");
        return IPropertyEx::kNotProvided;
    }
    m_switchedOff = true;
    Log()->Print(1, kFunc, "Turn off Hub power save mode Success\n");

    plat::IDeviceTree& tree = plat::DeviceTree();
    std::u16string id;
    if (uint32_t error = ReadInstanceId(m_devInst, id, kFunc)) return error;
    plat::DeviceSet set = tree.GetDevsById(id);
    if ((!set.valid || set.lastError != 0) && set.lastError != plat::err::kNotAllAssigned) {
        uint32_t error = set.lastError ? set.lastError : plat::err::kGenFailure;
        Log()->Print(1, kFunc, "SetupDiGetClassDevs failed %d\n", static_cast<int>(error));
        return error;
    }
    if (set.devices.empty()) {
        Log()->Print(1, kFunc, "SetupDiEnumDeviceInfo failed %d\n", static_cast<int>(plat::err::kNoMoreItems));
        return plat::err::kNoMoreItems;
    }
    const DEVINST element = set.devices[0];

    std::u16string location;
    if (uint32_t error = tree.GetLocationInformation(element, location)) {
        Log()->Print(1, kFunc, "OpenVqCam::SetupDiGetDeviceRegistryProperty error %d\n", static_cast<int>(error));
        m_port = 0;
    } else {
        m_port = PortFromLocation(location);
    }
    Log()->Print(0, kFunc, "[1] Got port num %d\n", static_cast<int>(m_port));

    std::u16string elementId;
    if (tree.CmGetDeviceId(element, elementId, 200) != 0) elementId = id;
    Log()->Print(0, kFunc, "Checking device %s\n", plat::Utf16ToAnsi(elementId).c_str());

    if (uint32_t error = m_access.GetDevInstInterfaceHandle(m_devInst, plat::kGuidDevInterfaceUsbHub, &m_file)) {
        Log()->Print(1, kFunc, "GetDevInstInterfaceHandle fail %d\n", static_cast<int>(error));
        return error;
    }
    Log()->Print(0, kFunc, "VqProxy_Open by handle %08X\n", static_cast<uint32_t>(m_file));

    if (!m_driver.VqProxy_Open(proxy::kOpenModeByHandle, m_file, &m_proxy)) {
        uint32_t error = accesslayer::LastError();
        if (error == 0) error = plat::err::kGenFailure;  // never a failed open that reads as open
        Log()->Print(1, kFunc, "VqProxy_Open failed %d, device handle : %08X\n", static_cast<int>(error),
                     static_cast<uint32_t>(m_file));
        return error;
    }
    Log()->Print(0, kFunc, "VqProxy_Open hDev=%08X\n", static_cast<uint32_t>(m_proxy));
    return 0;
}
