// CPropertyEx: selective suspend of a hub. The power-management permission of the device is
// switched through WMI (class MSPower_DeviceEnable, property "Enable") when the process runs
// elevated, otherwise by the maker's hub service behind its named pipe and event.
#include <algorithm>
#include <memory>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "platform/DeviceIo.h"
#include "platform/NamedObjects.h"
#include "platform/ProcessInfo.h"
#include "platform/Text.h"
#include "platform/Wmi.h"
#include "plugin/access/PropertyEx.h"

namespace {

CMsg* Log() { return CMsg::GetInstance(); }
std::string Ansi(const std::u16string& text) { return plat::Utf16ToAnsi(text); }

const std::u16string kServicePipe = u"\\\\.\\pipe\\VHubServicePipe";
const std::u16string kServiceEvent = u"Global\\VHubSSEvent";
constexpr size_t kServiceBufferSize = 4096;
constexpr int kWmiTries = 3;
constexpr uint32_t kWmiRetryMs = 1000;

// Whether the system knows elevation at all (set once a version of 6 or more was seen).
bool g_bKnowsElevation = false;
uint32_t g_serviceWaitMs = CPropertyEx::kDefaultServiceWaitMs;

}  // namespace

uint32_t CPropertyEx::ServiceWaitMs() { return g_serviceWaitMs; }
void CPropertyEx::SetServiceWaitMs(uint32_t ms) { g_serviceWaitMs = ms; }

void ReplaceAllString(std::u16string& text, const std::u16string& from, const std::u16string& to) {
    if (from.empty()) {
        Log()->Print(1, "ReplaceAllString", "Make sure string is exist\n");
        return;
    }
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::u16string BuildPowerQuery(const std::u16string& deviceId) {
    std::u16string pattern = deviceId;
    ReplaceAllString(pattern, u"_", u"[_]");     // an underscore is a LIKE wildcard
    ReplaceAllString(pattern, u"\\", u"\\\\");  // a backslash is doubled in a WQL string
    return u"SELECT * FROM MSPower_DeviceEnable WHERE InstanceName LIKE \"" + pattern + u"%%\"";
}

std::vector<uint8_t> BuildServiceRequest(const std::vector<std::u16string>& ids, bool turnOn) {
    std::vector<uint8_t> request{static_cast<uint8_t>(turnOn ? 1 : 0)};
    for (const std::u16string& id : ids) {
        if (request.size() + 2 * (id.size() + 1) + 2 > kServiceBufferSize) break;
        for (char16_t c : id) {
            request.push_back(static_cast<uint8_t>(c));
            request.push_back(static_cast<uint8_t>(c >> 8));
        }
        request.insert(request.end(), {0, 0});
    }
    request.insert(request.end(), {0, 0});
    return request;
}

int CPropertyEx::Vq_TurnOffHubSS(DEVINST devInst, int* oldSSValue) { return TurnHubSS(devInst, false, oldSSValue); }
int CPropertyEx::Vq_TurnOnHubSS(DEVINST devInst) { return TurnHubSS(devInst, true, nullptr); }

int CPropertyEx::TurnHubSS(DEVINST devInst, bool on, int* oldSSValue, int* found) {
    const char* func = on ? "CPropertyEx::Vq_TurnOnHubSS" : "CPropertyEx::Vq_TurnOffHubSS";
    plat::IDeviceTree& tree = plat::DeviceTree();
    // Only a check that the USB devices can be enumerated.
    plat::DeviceSet set = tree.GetClassDevs(plat::kGuidDevInterfaceUsbDevice);
    if ((!set.valid || set.lastError != 0) && set.lastError != plat::err::kNotAllAssigned) {
        Log()->Print(1, func, "SetupDiGetClassDevs failed %d\n", static_cast<int>(set.lastError));
        return 0;
    }
    std::vector<std::u16string> ids;
    uint32_t status = 0, problem = 0;
    std::u16string id;
    if (tree.CmGetNodeStatus(devInst, status, problem) == 0 && !(status & plat::IDeviceTree::kDnHasProblem) &&
        tree.CmGetDeviceId(devInst, id, 200) == 0) {
        Log()->Print(0, func, "HUB index %d,  Device ID%s\n", 0, Ansi(id).c_str());
        ids.push_back(id);
    }
    int result = 0;
    m_nFound = kFoundUnknown;
    m_bPutOn = false;
    for (int attempt = 0; attempt < kWmiTries; ++attempt) {
        result = on ? Wmi_TurnOnSS(ids) : Wmi_TurnoffSS(ids, oldSSValue);
        Log()->Print(0, func, on ? "TurnOn Corvane Hub SS Ret=%d,nRetry is %d\n" : "Turnoff Corvane Hub SS Ret=%d,nRetry is %d\n",
                     result, attempt);
        if (result) break;
        plat::Clock().Sleep(kWmiRetryMs);
    }
    if (found) *found = m_nFound == kFoundUnknown ? 0 : m_nFound;
    // This object answers for every hub it found with power saving on and switched off, until
    // it is switched on again (by the device's removal, a failed open, or this object's end).
    if (!ids.empty()) {
        auto known = std::find_if(m_vecPowerToRestore.begin(), m_vecPowerToRestore.end(),
                                  [&](const PowerSwitched& hub) { return hub.id == ids.front(); });
        if (!on && result && m_nFound == -1 && known == m_vecPowerToRestore.end())
            m_vecPowerToRestore.push_back({ids.front(), devInst});
        else if (on && m_bPutOn && known != m_vecPowerToRestore.end())
            m_vecPowerToRestore.erase(known);
    }
    return result;
}

int CPropertyEx::Wmi_TurnoffSS(const std::vector<std::u16string>& ids, int* oldSSValue) {
    return WmiSwitch(ids, false, oldSSValue);
}

int CPropertyEx::Wmi_TurnOnSS(const std::vector<std::u16string>& ids) { return WmiSwitch(ids, true, nullptr); }

int CPropertyEx::WmiSwitch(const std::vector<std::u16string>& ids, bool on, int* oldSSValue) {
    const char* func = on ? "CPropertyEx::Wmi_TurnOnSS" : "CPropertyEx::Wmi_TurnoffSS";
    // Switching on, every failure is an error; switching off, only the security one is.
    const int failLevel = on ? 3 : 1;
    if (!IsRunasAdmin()) return WaitServiceSwitchSS(ids, on ? 1 : 0);

    plat::IWmi& wmi = plat::Wmi();
    int32_t init = wmi.ComInitialize();
    if (on && init != plat::hr::kOk && init != plat::hr::kFalse) {
        Log()->Print(3, func, "Failed to initialize COM library. Error code = 0x%08x \n", static_cast<uint32_t>(init));
        return 0;
    }
    // COM is left as found: uninitialised only when this call initialised it.
    struct ComScope {
        plat::IWmi& wmi;
        bool initialised;
        ~ComScope() {
            if (initialised) wmi.ComUninitialize();
        }
    } com{wmi, init >= 0};

    int32_t hr = wmi.InitializeSecurity();
    if (hr != plat::hr::kOk && hr != plat::hr::kRpcTooLate) {
        Log()->Print(3, func, "Failed to initialize security.Error code = 0x%08x \n", static_cast<uint32_t>(hr));
        return 0;
    }
    std::unique_ptr<plat::IWmiLocator> locator;
    hr = wmi.CreateLocator(locator);
    if (hr < 0 || !locator) {
        Log()->Print(failLevel, func, "Failed to create IWbemLocator object. Error code = 0x%08x . \n",
                     static_cast<uint32_t>(hr));
        return 0;
    }
    std::unique_ptr<plat::IWmiServices> services;
    hr = locator->ConnectServer(u"ROOT\\WMI", services);
    if (hr < 0 || !services) {
        Log()->Print(failLevel, func, "Could not connect. Error code = 0x%08x. \n", static_cast<uint32_t>(hr));
        return 0;
    }
    Log()->Print(0, func, "Connected to ROOT\\WMI WMI namespace. \n");
    hr = services->SetProxyBlanket();
    if (hr < 0) {
        Log()->Print(failLevel, func, "Could not set proxy blanket. Error code = 0x%08x. \n", static_cast<uint32_t>(hr));
        return 0;
    }
    if (ids.empty()) return on ? 1 : 0;

    int result = 0;
    for (const std::u16string& id : ids) {
        std::u16string query = BuildPowerQuery(id);
        Log()->Print(0, func, "Query string=%s\n", Ansi(query).c_str());
        std::unique_ptr<plat::IWmiEnumerator> enumerator;
        hr = services->ExecQuery(query, enumerator);
        if (hr < 0) {
            Log()->Print(failLevel, func, "ExecQuery for MSPower_DeviceEnable fail. Error code = 0x%08x. \n",
                         static_cast<uint32_t>(hr));
            return on ? 0 : result;
        }
        if (!enumerator) {
            if (on || oldSSValue) continue;
            Log()->Print(1, func, "Enumerator is NULL!!\n");
            return result;
        }
        plat::WmiPowerEnable object;
        while (enumerator->Next(object) == 0) {
            Log()->Print(0, func, "Device InstanceName : %s. \n", Ansi(object.instanceName).c_str());
            const int16_t enable = object.enable ? -1 : 0;
            Log()->Print(0, func, "Device Power Enable = %d.\n", enable);
            if (!on && oldSSValue) *oldSSValue = enable;
            if (!on) m_nFound = enable;
            hr = enumerator->PutEnable(on);
            if (on) {
                if (hr < 0) Log()->Print(3, func, "Set Enable=TRUE Failed, hres=0n%d.\n", hr);
                else m_bPutOn = true;
            } else if (hr < 0) {
                Log()->Print(1, func, "Set Enable=False Failed. hRes=0n%d. \n", hr);
                result = 0;
            } else {
                Log()->Print(0, func, "Set Enable=False Succeeded.\n");
                result = 1;
            }
        }
    }
    return on ? 1 : result;
}

int CPropertyEx::WaitServiceSwitchSS(const std::vector<std::u16string>& ids, int turnOn) {
    static const char* const kFunc = "CPropertyEx::WaitServiceSwitchSS";
    if (ids.empty()) {
        Log()->Print(1, kFunc, "WaitServiceSwitchSS return, error for nStringCount=0. \n");
        return 0;
    }
    plat::INamedObjects& objects = plat::NamedObjects();
    plat::IDeviceIo& io = plat::DeviceIo();
    plat::Handle event = plat::kNullHandle;
    if (uint32_t error = objects.OpenNamedEvent(kServiceEvent, event)) {
        Log()->Print(1, kFunc, "OpenEvent %s fail, error=0x%x \n", Ansi(kServiceEvent).c_str(), error);
        return 0;
    }
    plat::Handle pipe = plat::kInvalidHandle;
    int result = 0;
    if (uint32_t error = objects.WaitPipe(kServicePipe)) {
        Log()->Print(1, kFunc, "Named pipe %s didn't exist, error=0x%x \n", Ansi(kServicePipe).c_str(), error);
    } else if (uint32_t error = io.Open(kServicePipe, plat::IDeviceIo::kOpenNormal, pipe)) {
        Log()->Print(1, kFunc, "CreateFile for VHubService named pipe fail, error=0x%x \n", error);
    } else {
        std::vector<uint8_t> request = BuildServiceRequest(ids, turnOn != 0);
        uint32_t written = 0;
        if (uint32_t error = io.Write(pipe, request.data(), static_cast<uint32_t>(request.size()), written)) {
            Log()->Print(1, kFunc, "WriteFile for nString = %d, GetLastError=0x%x \n", static_cast<int>(ids.size()),
                         error);
        } else {
            // A service that died after taking the request never signals: the wait is bounded.
            uint32_t wait = objects.WaitEvent(event, ServiceWaitMs());
            if (wait == 0) {
                Log()->Print(0, kFunc, "Waitfor VHubSSEvent Success\n");
                result = 1;
            } else if (wait == plat::err::kWaitTimeout) {
                Log()->Print(1, kFunc, "Waitfor VHubSSEvent timed out after %u ms\n", ServiceWaitMs());
            } else {
                Log()->Print(1, kFunc, "Waitfor VHubSSEvent Failed. lasterror=0x%x \n", wait);
            }
        }
        io.Close(pipe);
    }
    objects.Close(event);
    return result;
}

int CPropertyEx::IsRunasAdmin() {
    static const char* const kFunc = "CPropertyEx::IsRunasAdmin";
    plat::IProcessInfo& process = plat::ProcessInfo();
    uint32_t major = 0;
    if (process.OsMajorVersion(major)) {
        if (major < 6) {
            g_bKnowsElevation = false;
            return 1;
        }
        g_bKnowsElevation = true;
    } else if (!g_bKnowsElevation) {
        return 1;
    }
    plat::TokenElevation token = process.QueryElevation();
    if (!token.tokenOpened) return 0;
    int result = 0;
    if (token.queried) {
        Log()->Print(0, kFunc, "GetTokenInformation return TRUE\n");
        if (token.returnedSize == 4) {
            Log()->Print(0, kFunc, "tokenEle.TokenIsElevated=%d\n", static_cast<int>(token.isElevated));
            result = static_cast<int>(token.isElevated);
        }
    }
    Log()->Print(0, kFunc, "IsRunasAdmin return %d\n", result);
    return result;
}
