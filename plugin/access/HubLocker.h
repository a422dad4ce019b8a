#pragma once
// CHubLocker: one open hub of the access object. Its constructor switches the hub's power
// saving off and opens the hub through the proxy driver (the file on its hub interface, then the
// driver's handle on that file); its destructor closes whatever it opened. An open that fails
// on the way also switches power saving back on when it found it on, so no failed open leaves
// a hub without its setting. After a successful open the setting stays off while the hub is
// worked on (across its resets, when it leaves the bus and returns as another device
// instance); the access object switches it back on at the end of the device operation.
#include <cstdint>
#include <string>

#include "platform/Handle.h"
#include "plugin/access/IPropertyEx.h"

class CPropertyEx;
class CProxyDriver;

class CHubLocker {
public:
    // Opens devInst. With `oldSSValue`, records there whether power saving was on (-1) or off
    // (0) before; it is left alone when the hub service did the switch (the old value is not
    // known then).
    CHubLocker(CPropertyEx& access, CProxyDriver& driver, DEVINST devInst, int* oldSSValue);
    ~CHubLocker();
    CHubLocker(const CHubLocker&) = delete;
    CHubLocker& operator=(const CHubLocker&) = delete;

    // 0 when the hub is open; 0xFFFFFFFF when power saving could not be switched off; else the
    // system error of the step that failed.
    uint32_t Result() const { return m_result; }
    bool IsOpen() const { return m_result == 0; }
    plat::Handle File() const { return m_file; }
    plat::Handle Proxy() const { return m_proxy; }
    // The port number of the hub's location text (0 when it has none).
    uint32_t Port() const { return m_port; }

private:
    uint32_t Open(int* oldSSValue);

    CPropertyEx& m_access;
    CProxyDriver& m_driver;
    DEVINST m_devInst;
    bool m_switchedOff = false;
    int m_found = 0;  // -1 power saving was on, 0 off or not known
    plat::Handle m_file = plat::kInvalidHandle;
    plat::Handle m_proxy = plat::kNullHandle;
    uint32_t m_port = 0;
    uint32_t m_result = IPropertyEx::kNotProvided;
};

// The system error for a configuration-manager result: 2 for an unknown device instance, 122
// for a buffer too small, 31 for anything else (0 stays 0).
uint32_t CrToWin32(uint32_t cr);

// Reads the instance ID of `devInst` into `id`; 0, or the system error for the
// configuration manager's result, logged as "CM_Get_Device_ID failed 0x%x" under `place`. An
// unread ID must never reach the setup API: an empty one lists every device.
uint32_t ReadInstanceId(DEVINST devInst, std::u16string& id, const char* place);
