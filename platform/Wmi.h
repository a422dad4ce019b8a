#pragma once
// The WMI seam: the power-management permission of devices (class MSPower_DeviceEnable of
// the namespace "ROOT\WMI", properties "InstanceName" and "Enable"), reached in the steps the
// system's COM interface takes, so that the caller can tell each step's failure apart. The
// results are HRESULTs (0 = S_OK, 1 = S_FALSE, negative = failure). Everything runs on the
// calling thread between ComInitialize and ComUninitialize; no object outlives that.
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

namespace hr {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFalse = 1;
inline constexpr int32_t kRpcTooLate = static_cast<int32_t>(0x80010119);
inline constexpr int32_t kFail = static_cast<int32_t>(0x80004005);
inline constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001);
inline constexpr int32_t kWbemInvalidQuery = static_cast<int32_t>(0x80041017);
inline constexpr int32_t kWbemNotFound = static_cast<int32_t>(0x80041002);
inline constexpr int32_t kWbemAccessDenied = static_cast<int32_t>(0x80041003);
}  // namespace hr

// One MSPower_DeviceEnable instance as read from the enumerator.
struct WmiPowerEnable {
    std::u16string instanceName;
    bool enable = false;
};

// An open forward-only enumerator of a query's objects.
class IWmiEnumerator {
public:
    virtual ~IWmiEnumerator() = default;
    // The next object, waiting without a time-out: 0 and the object, or another code (1 at
    // the end) and none.
    virtual int32_t Next(WmiPowerEnable& object) = 0;
    // Sets "Enable" of the object last returned by Next and writes it back (update only).
    virtual int32_t PutEnable(bool enable) = 0;
};

// A connection to a namespace.
class IWmiServices {
public:
    virtual ~IWmiServices() = default;
    // Sets the connection's security: Windows authentication, call-level, impersonation.
    virtual int32_t SetProxyBlanket() = 0;
    // Runs a WQL query, forward-only and returning at once. On success `enumerator` may still
    // be null (the system returned none).
    virtual int32_t ExecQuery(const std::u16string& wql, std::unique_ptr<IWmiEnumerator>& enumerator) = 0;
};

// The locator of WMI namespaces.
class IWmiLocator {
public:
    virtual ~IWmiLocator() = default;
    // Connects to `ns` as the current user, no locale, authority or context.
    virtual int32_t ConnectServer(const std::u16string& ns, std::unique_ptr<IWmiServices>& services) = 0;
};

class IWmi {
public:
    virtual ~IWmi() = default;
    // Initialises COM on the calling thread, apartment-threaded.
    virtual int32_t ComInitialize() = 0;
    virtual void ComUninitialize() = 0;
    // Sets the process's default COM security: no authentication, delegate impersonation.
    // kRpcTooLate when it was set before.
    virtual int32_t InitializeSecurity() = 0;
    // Creates the WMI locator (in-process server).
    virtual int32_t CreateLocator(std::unique_ptr<IWmiLocator>& locator) = 0;
};

// The seam in use: the installed one, else this platform's real one (on a platform without
// WMI, CreateLocator fails with hr::kNotImplemented).
IWmi& Wmi();
void SetWmi(IWmi* wmi);
IWmi& RealWmi();

}  // namespace plat
