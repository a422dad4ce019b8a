// CPropertyEx: the operations that identify a device by its descriptors and vendor requests
// (speed, the maker's hub string, the maker's Billboard device). No update flow calls them.
#include <cstring>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "platform/DeviceIo.h"
#include "platform/Text.h"
#include "plugin/access/LastError.h"
#include "plugin/access/PropertyEx.h"
#include "plugin/access/ProxyDriver.h"
#include "plugin/access/Urb.h"
#include "plugin/engine/HubProtocol.h"

namespace {

CMsg* Log() { return CMsg::GetInstance(); }

constexpr uint32_t kDescriptorTimeoutMs = 5000;
constexpr uint8_t kHubStringIndex = 0x34;

void LogDescriptor(int level, const char* func, const uint8_t d[18]) {
    Log()->Print(level, func,
                 "Device Descriptor: bDescriptorType:%x, bcdUSB:%x, bDeviceClass:%x, bDeviceSubClass:%x, "
                 "bDeviceProtocol:%x\n",
                 d[1], d[2] | d[3] << 8, d[4], d[5], d[6]);
}

// The speed code of a device descriptor: 3 SuperSpeed hub, 2 high speed (hub with TTs or a
// Billboard device), 1 full-speed hub, 0 anything else.
uint32_t SpeedCode(const uint8_t d[18]) {
    const uint16_t bcdUSB = static_cast<uint16_t>(d[2] | d[3] << 8);
    const uint8_t cls = d[4], protocol = d[6];
    switch (bcdUSB & 0x0F00) {
        case 0x0300: return (cls == 0x09 && protocol == 3) ? 3 : 0;
        case 0x0200:
            if ((cls == 0x09 && (protocol == 1 || protocol == 2)) || (cls == 0x11 && protocol == 0)) return 2;
            return (cls == 0x09 && protocol == 0) ? 1 : 0;
        default: return 0;
    }
}

}  // namespace

bool CPropertyEx::GetDeviceDescriptor(plat::Handle proxyHandle, uint8_t out[18]) {
    URB block;
    urb::BuildDescriptorRequest(block, 1, 0, 0, out, 18);
    return m_driver.VxsUpx_SendUrb(proxyHandle, &block, kDescriptorTimeoutMs) && block.Status == 0 &&
           block.TransferBufferLength == 18;
}

bool CPropertyEx::GetStringDescriptor(plat::Handle proxyHandle, uint8_t* out, uint32_t length, uint8_t index,
                                      uint16_t language) {
    URB block;
    urb::BuildDescriptorRequest(block, 3, index, language, out, length);
    return m_driver.VxsUpx_SendUrb(proxyHandle, &block, kDescriptorTimeoutMs) && block.Status == 0;
}

uint32_t CPropertyEx::Vq_Speed(int* speed) {
    static const char* const kFunc = "CPropertyEx::Vq_Speed";
    if (!speed) return plat::err::kInvalidParameter;
    uint8_t d[18] = {};
    bool ok = GetDeviceDescriptor(m_record.hProxy, d);
    // A hub waking from selective suspend answers "not ready" for a while; wait a bounded time.
    for (int wait = 0; !ok && accesslayer::LastError() == plat::err::kNotReady && wait < kWakeupReads; ++wait) {
        plat::Clock().Sleep(200);
        Log()->Print(3, kFunc, "VqHub_OpenDevice wait for device to wakeup from SS\n");
        ok = GetDeviceDescriptor(m_record.hProxy, d);
    }
    if (!ok) {
        if (uint32_t error = accesslayer::LastError()) {
            Log()->Print(3, kFunc, "VqHub_OpenDevice check SS resume fail %d\n", static_cast<int>(error));
            return error;
        }
        std::memset(d, 0, sizeof d);
    }
    LogDescriptor(3, kFunc, d);
    m_record.nSpeed = SpeedCode(d);
    *speed = static_cast<int>(m_record.nSpeed);
    return 0;
}

bool CPropertyEx::OpenProbeChannel(DEVINST devInst, const plat::Guid& interfaceClass, plat::Handle& file,
                                   plat::Handle& proxyHandle, const char* kFunc) {
    file = plat::kInvalidHandle;
    proxyHandle = plat::kNullHandle;
    if (uint32_t error = GetDevInstInterfaceHandle(devInst, interfaceClass, &file)) {
        Log()->Print(0, kFunc, "GetDevInstInterfaceHandle fail %d\n", static_cast<int>(error));
        return false;
    }
    Log()->Print(0, kFunc, "VqProxy_Open by handle %08X\n", static_cast<uint32_t>(file));
    if (!m_driver.VqProxy_Open(proxy::kOpenModeByHandle, file, &proxyHandle)) {
        Log()->Print(0, kFunc, "VqProxy_Open failed %d\n", static_cast<int>(accesslayer::LastError()));
        plat::DeviceIo().Close(file);
        return false;
    }
    Log()->Print(0, kFunc, "VqProxyHandle: 0x%08x\n", static_cast<uint32_t>(proxyHandle));
    return true;
}

void CPropertyEx::CloseProbeChannel(plat::Handle file, plat::Handle proxyHandle) {
    m_driver.VqProxy_Close(proxyHandle);
    plat::DeviceIo().Close(file);
}

int CPropertyEx::Vq_IsVxHub(DEVINST devInst, int acceptSmBus) {
    static const char* const kFunc = "CPropertyEx::Vq_IsVxHub";
    int old = 0;
    int given = 0;
    plat::Handle file = plat::kInvalidHandle, proxyHandle = plat::kNullHandle;
    [&] {
        if (!Vq_TurnOffHubSS(devInst, &old)) {
            Log()->Print(1, kFunc, "Turn off power save mode fail.\n");
            return;
        }
        for (int reading = 1;; ++reading) {
            uint8_t power[128] = {};
            uint32_t type = 0, size = sizeof power;
            if (plat::DeviceTree().CmGetProperty(devInst, plat::kDevPKeyPowerData, type, power, size) != 0 || size < 8) {
                Log()->Print(3, kFunc, "Get Device Power Fail.\n");
                return;
            }
            uint32_t state = 0;
            std::memcpy(&state, power + 4, 4);
            if (state == 1) break;
            if (state < 2 || state > 4) {
                Log()->Print(3, kFunc, "Get Device Power Fail.\n");
                return;
            }
            if (reading == 10) {
                Log()->Print(3, kFunc, "Device Power != D0,Power Data:%d\n", static_cast<int>(state));
                return;
            }
            plat::Clock().Sleep(100);
        }
        if (!OpenProbeChannel(devInst, plat::kGuidDevInterfaceUsbHub, file, proxyHandle, kFunc)) return;

        uint8_t d[18] = {};
        bool ok = GetDeviceDescriptor(proxyHandle, d);
        for (int wait = 0; !ok && accesslayer::LastError() == plat::err::kNotReady; ++wait) {
            if (wait == kWakeupReads) {
                Log()->Print(0, kFunc, "VqCam_OpenDevice check SS resume fail %d\n", static_cast<int>(plat::err::kNotReady));
                return;
            }
            plat::Clock().Sleep(200);
            Log()->Print(0, kFunc, "VqCam_OpenDevice wait for device to wakeup from SS\n");
            ok = GetDeviceDescriptor(proxyHandle, d);
        }
        LogDescriptor(0, kFunc, d);

        uint8_t text[255] = {};
        ok = GetStringDescriptor(proxyHandle, text, sizeof text, kHubStringIndex, 0);
        if (!ok) {
            Log()->Print(0, kFunc, "Get String Descriptor Fail,ErrorCode is 0x%x\n", accesslayer::LastError());
            for (int retry = 0; !ok && accesslayer::LastError() == plat::err::kOperationAborted && retry < 5; ++retry) {
                Log()->Print(0, kFunc, "iretry is %d\n", retry);
                plat::Clock().Sleep(100);
                ok = GetStringDescriptor(proxyHandle, text, sizeof text, kHubStringIndex, 0);
            }
        }
        if (!ok) {
            Log()->Print(0, kFunc, "Can not get devstatus string, return %d\n", static_cast<int>(accesslayer::LastError()));
            Log()->Print(0, kFunc, "Not VX Hub\n");
            return;
        }
        std::u16string name;
        for (uint32_t i = 0; text[0] >= 2 && i < (text[0] - 2u) / 2u; ++i)
            name.push_back(static_cast<char16_t>(text[2 + 2 * i] | text[3 + 2 * i] << 8));
        Log()->Print(0, kFunc, "Dev_String is %s\n", plat::Utf16ToAnsi(name).c_str());
        for (char16_t& c : name)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (name == u"VX HUB") {
            Log()->Print(0, kFunc, "VX Hub\n");
            given = 1;
        } else if (name == u"SM BUS" && acceptSmBus) {
            Log()->Print(0, kFunc, "VX HUB -> SM BUS\n");
            given = 1;
        }
    }();
    if (proxyHandle != plat::kNullHandle) CloseProbeChannel(file, proxyHandle);
    if (old == -1) {
        Log()->Print(0, kFunc, "dwOldSSValue == -1,Need Turn on SS\n");
        if (!Vq_TurnOnHubSS(devInst)) Log()->Print(3, kFunc, "Turn On Hub SS Fail,dwOldSSValue is %d\n", -1);
    }
    return given;
}

int CPropertyEx::Vq_IsVxBB(DEVINST devInst) {
    static const char* const kFunc = "CPropertyEx::Vq_IsVxBB";
    int old = 0;
    int given = 0;
    if (!Vq_TurnOffBBSS(devInst, &old)) {
        Log()->Print(1, kFunc, "Turn off power save mode fail.\n");
    } else {
        plat::Handle file = plat::kInvalidHandle, proxyHandle = plat::kNullHandle;
        if (OpenProbeChannel(devInst, plat::kGuidDevInterfaceUsbDevice, file, proxyHandle, kFunc)) {
            given = 1;
            for (uint16_t mode : {hubproto::kModeCommand, hubproto::kModeLeave}) {
                URB block;
                urb::BuildVendorDevice(block, hubproto::kTypeOut, hubproto::kSetVdCmd, mode, hubproto::kMakerVendorId,
                                       nullptr, 0);
                if (!m_driver.VxsUpx_SendUrb(proxyHandle, &block, kDescriptorTimeoutMs)) {
                    uint32_t error = accesslayer::LastError();
                    Log()->Print(1, kFunc,
                                 mode ? "VxsUpx_SendUrb Set VdCmd = 1 failed %d\n" : "VxsUpx_SendUrb Set VdCmd = 0 failed %d\n",
                                 static_cast<int>(error));
                    given = error ? 0 : 1;
                    break;
                }
            }
            Log()->Print(0, kFunc, given ? "DevInst:%d,VX BillBoard\n" : "DevInst:%d,Not VX BillBoard\n",
                         static_cast<int>(devInst));
            CloseProbeChannel(file, proxyHandle);
        }
    }
    if (old == -1) {
        Log()->Print(0, kFunc, "dwOldSSValue == -1,Need Turn on SS\n");
        if (!Vq_TurnOnBBSS(devInst)) Log()->Print(3, kFunc, "Turn On BB SS Fail,dwOldSSValue is %d\n", -1);
    }
    return given;
}
