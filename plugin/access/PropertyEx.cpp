// CPropertyEx: the driver's installation, the open and close of a hub, and its transfers.
#include "plugin/access/PropertyEx.h"

#include "common/Msg.h"
#include "platform/Clock.h"
#include "platform/DeviceIo.h"
#include "platform/ProcessInfo.h"
#include "platform/Text.h"
#include "plugin/access/HubLocker.h"
#include "plugin/access/LastError.h"
#include "plugin/access/ProxyDriver.h"
#include "plugin/access/Urb.h"

namespace {

CMsg* Log() { return CMsg::GetInstance(); }

}  // namespace

uint32_t PortFromLocation(const std::u16string& text) {
    static const std::u16string kTag = u"port_#";
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    for (size_t at = 0; at + kTag.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < kTag.size() && lower(text[at + i]) == kTag[i]) ++i;
        if (i < kTag.size()) continue;
        if (at + 10 > text.size()) return 0;
        char16_t tens = text[at + 8], ones = text[at + 9];
        if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9') return 0;
        return static_cast<uint32_t>((tens - u'0') * 10 + (ones - u'0'));
    }
    return 0;
}

CPropertyEx::CPropertyEx() : m_driver(CProxyDriver::Instance()) {}
CPropertyEx::CPropertyEx(CProxyDriver& driver) : m_driver(driver) {}

uint32_t CPropertyEx::InitProxyDriver() {
    plat::ArchitectureInfo info = plat::ProcessInfo().QueryArchitecture();
    m_bWow64 = 0;
    if (info.hasWow64Process2) {
        if (info.wow64Process2Ok) {
            Log()->Print(0, "CPropertyEx::IsWow64_2", "ProcessMaching=%d, NativeMachine=%d\n", info.processMachine,
                         info.nativeMachine);
            m_bWow64 = info.processMachine != 0;
            m_nArch = info.nativeMachine == 0x014C ? 1 : info.nativeMachine == 0x8664 ? 2 : 0;
        }
    } else if (info.hasWow64Process) {
        Log()->Print(0, "CPropertyEx::IsWow64_2", "si.wProcessorArchitecture = %d\n", info.processorArchitecture);
        m_nArch = info.processorArchitecture == 0 ? 1 : info.processorArchitecture == 9 ? 2 : 0;
        m_bWow64 = info.wow64ProcessOk && info.wow64;
    }
    Log()->Print(0, "CPropertyEx::IsWow64_2", "Current OS:%d\n", m_nArch);

    uint32_t result = m_driver.ProxyDriverLoad();
    if (result != 0) return result;
    Log()->Print(3, "CPropertyEx::InitProxyDriver", "VxsUpx Init Fail\n");
    return 0;
}

uint32_t CPropertyEx::VH_UnInitProxyDriver() {
    if (m_pOpen) {
        // Its proxy handle is released while the driver is still there.
        Log()->Print(0, "CPropertyEx::VH_UnInitProxyDriver", "Device still open, close it\n");
        ReleaseRecord();
    }
    uint32_t result = m_driver.ProxyDriverUnload();
    if (result != 0) return result;
    Log()->Print(0, "CPropertyEx::VH_UnInitProxyDriver", "VxsUpx Uninit Fail\n");
    return 0;
}

uint32_t CPropertyEx::Vq_OpenDeviceByDevInst(DEVINST devInst, int* oldSSValue) {
    int ignored = 0;
    return OpenDevice(devInst, oldSSValue ? oldSSValue : &ignored);
}

uint32_t CPropertyEx::Vq_OpenDeviceByDevInst(DEVINST devInst) { return OpenDevice(devInst, nullptr); }

uint32_t CPropertyEx::OpenDevice(DEVINST devInst, int* oldSSValue) {
    // A re-arrival opens again without a close: the previous open's handles go first (the
    // hub's interface is opened without sharing).
    ReleaseRecord();
    // Without the driver no open can succeed: the hub's power setting is not touched (without
    // elevation the hub service would switch it off, and nothing could tell how it was).
    if (!m_driver.IsLoaded()) {
        Log()->Print(1, "CPropertyEx::Vq_OpenDeviceByDevInst", "VxsUpx not loaded, device not opened\n");
        return plat::err::kPathNotFound;
    }
    auto open = std::make_unique<CHubLocker>(*this, m_driver, devInst, oldSSValue);
    if (!open->IsOpen()) return open->Result();  // closes what the failed open had opened
    m_record.hProxy = open->Proxy();
    m_record.hDevFile = open->File();
    m_record.nPort = open->Port();
    m_record.bOpen = 1;
    m_pOpen = std::move(open);
    return 0;
}

uint32_t CPropertyEx::GetDevInstInterfaceHandle(DEVINST devInst, const plat::Guid& interfaceClass, plat::Handle* out) {
    static const char* const kFunc = "CPropertyEx::GetDevInstInterfaceHandle";
    if (!out) return plat::err::kInvalidParameter;
    plat::IDeviceTree& tree = plat::DeviceTree();
    std::u16string id;
    if (uint32_t error = ReadInstanceId(devInst, id, kFunc)) return error;
    plat::DeviceSet set = tree.GetDevsById(id);
    if (set.devices.empty()) {
        Log()->Print(1, kFunc, "Interface not found\n");
        return 0;
    }
    const DEVINST element = set.devices[0];
    if (uint32_t error = tree.EnumInterface(element, interfaceClass, 0)) {
        Log()->Print(1, kFunc, "GetDevInstInterfaceHandle::SetupDiEnumDeviceInterfaces error %d\n",
                     static_cast<int>(error));
        return error;
    }
    std::u16string path;
    uint32_t detailSize = 0;
    if (uint32_t error = tree.GetInterfacePath(element, interfaceClass, 0, path, detailSize)) {
        Log()->Print(1, kFunc, "GetDevInstInterfaceHandle::SetupDiGetDeviceInterfaceDetail_1st error %d\n",
                     static_cast<int>(error));
        return error;
    }
    Log()->Print(1, kFunc, "GetDevInstInterfaceHandle::SetupDiGetDeviceInterfaceDetail_1st new buffer %d\n",
                 static_cast<int>(detailSize));
    plat::Handle file = plat::kInvalidHandle;
    if (uint32_t error = plat::DeviceIo().Open(path, plat::IDeviceIo::kOpenNormal, file)) {
        Log()->Print(1, kFunc, "GetDevInstInterfaceHandle::CreateFile failed %d\n", static_cast<int>(error));
        return error;
    }
    *out = file;
    return 0;
}

void CPropertyEx::ReleaseRecord() {
    m_pOpen.reset();  // closes the file and the proxy handle
    m_record = DeviceRecord{};
}

CPropertyEx::~CPropertyEx() {
    ReleaseRecord();
    RestorePowerSaving();
}

void CPropertyEx::RestorePowerSaving() {
    static const char* const kFunc = "CPropertyEx::RestorePowerSaving";
    const std::vector<PowerSwitched> hubs = m_vecPowerToRestore;
    for (const PowerSwitched& hub : hubs) {
        const std::string name = plat::Utf16ToAnsi(hub.id);
        Log()->Print(1, kFunc, "Hub %s had power save mode on, turn it on again\n", name.c_str());
        for (int attempt = 0; attempt < kRestoreTries; ++attempt) {
            if (attempt > 0) plat::Clock().Sleep(kRestoreRetryMs);
            // The hub as it is now: the device instance of that ID while it is present.
            DEVINST devInst = hub.devInst;
            plat::DeviceSet set = plat::DeviceTree().GetDevsById(hub.id);
            if (set.valid && set.lastError == 0) {
                if (set.devices.empty()) {
                    Log()->Print(1, kFunc, "Hub %s is not present, its power save mode stays off\n", name.c_str());
                    break;
                }
                devInst = set.devices[0];
            }
            Vq_TurnOnHubSS(devInst);  // a switch-on that was written forgets the hub
            if (!IsPowerToRestore(hub.id)) break;
            if (attempt + 1 == kRestoreTries)
                Log()->Print(3, kFunc, "Turn on Hub %s power save mode Fail\n", name.c_str());
        }
    }
    m_vecPowerToRestore.clear();
}

bool CPropertyEx::IsPowerToRestore(const std::u16string& id) const {
    for (const PowerSwitched& hub : m_vecPowerToRestore)
        if (hub.id == id) return true;
    return false;
}

uint32_t CPropertyEx::Vq_CloseDevice() {
    Log()->Print(0, "CPropertyEx::Vq_CloseDevice", "close device\n");
    ReleaseRecord();
    return 0;
}

uint32_t CPropertyEx::Vq_SendVDCmd(uint8_t RequestType, uint8_t Request, uint16_t wValue, uint16_t wIndex, void* buffer,
                                   uint32_t dwLength, uint32_t ulTimeout) {
    static const char* const kFunc = "CPropertyEx::Vq_SendVDCmd";
    Log()->Print(0, kFunc, "VqHub_SendVDCmd -> RequestType: 0x%02x, Request: 0x%02x\n", RequestType, Request);
    Log()->Print(0, kFunc, "VqHub_SendVDCmd -> wValue: 0x%04x, wIndex: 0x%04x\n", wValue, wIndex);
    Log()->Print(0, kFunc, "VqHub_SendVDCmd -> dwLength: 0x%x\n", dwLength);
    Log()->Print(0, kFunc, "VqHub_SendVDCmd -> ulTimeout: 0x%x\n", ulTimeout);
    URB block;
    urb::BuildVendorDevice(block, RequestType, Request, wValue, wIndex, buffer, dwLength);
    uint32_t result = 0;
    if (!m_driver.VxsUpx_SendUrb(m_record.hProxy, &block, ulTimeout)) {
        result = accesslayer::LastError();
        Log()->Print(1, kFunc, "VxsUpx_SendUrb failed %d\n", static_cast<int>(result));
    } else if ((RequestType & 0x80) != 0 && block.TransferBufferLength < dwLength) {
        // Short transfers are allowed in the block, so the stack completes a short IN reply
        // without a status: the count it wrote back is the only sign. A reply that does not
        // fill the buffer is no reply (a status of 20 zero-filled bytes would read as ROM code).
        result = IPropertyEx::kErrShortReply;
        Log()->Print(3, kFunc, "VqHub_SendVDCmd -> short reply %u of %u bytes\n", block.TransferBufferLength,
                     dwLength);
    }
    Log()->Print(0, kFunc, "VqHub_SendVDCmd -> return %d\n", static_cast<int>(result));
    return result;
}

uint32_t CPropertyEx::Vq_ControlNoData(const uint8_t setup[8]) {
    URB block;
    urb::BuildControlTransfer(block, setup, nullptr, false);
    return Hub_SendUrb(&block);
}

uint32_t CPropertyEx::Vq_ControlOut(const uint8_t setup[8], const void* data) {
    if (!data) return plat::err::kInvalidParameter;
    URB block;
    urb::BuildControlTransfer(block, setup, const_cast<void*>(data), false);
    return Hub_SendUrb(&block);
}

uint32_t CPropertyEx::Vq_ControlIn(const uint8_t setup[8], void* data) {
    if (!data) return plat::err::kInvalidParameter;
    URB block;
    urb::BuildControlTransfer(block, setup, data, true);
    return Hub_SendUrb(&block);
}

uint32_t CPropertyEx::Hub_SendUrb(URB* urb) {
    static const char* const kFunc = "CPropertyEx::Hub_SendUrb";
    if (!urb) return plat::err::kInvalidParameter;
    if (!m_driver.VxsUpx_SendUrb(m_record.hProxy, urb, 5000)) {
        uint32_t error = accesslayer::LastError();
        Log()->Print(3, kFunc, "Send Urb Fail,Error Code is %08x\n", error);
        return error;
    }
    if (urb->Status != 0) {
        Log()->Print(3, kFunc, "Send Urb Fail,pURB->UrbHeader.Status is %08x\n", urb->Status);
        return urb->Status;
    }
    return 0;
}

int CPropertyEx::Vq_TurnOnSS(DEVINST devInst) { return Vq_TurnOnHubSS(devInst); }
int CPropertyEx::Vq_TurnOffSS(DEVINST devInst) { return Vq_TurnOffHubSS(devInst); }
