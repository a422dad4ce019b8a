#include "sim/machine/SimFaults.h"

namespace sim {

const char* FaultPointName(FaultPoint point) {
    static const char* const kNames[kFaultPointCount] = {
        "TreeClassDevs", "TreeDevsById", "TreeEnumInterface", "TreeInterfacePath", "TreeLocation", "TreeDeviceId",
        "TreeNodeStatus", "TreeProperty", "TreeWalk", "IoOpenInterface", "IoOpenControl", "IoOpenPipe", "IoProxyOpen",
        "IoProxySend", "IoProxyClose", "IoWrite", "ScmOpenManager", "ScmOpenService", "ScmCreate", "ScmQuery",
        "ScmStart", "ScmStop", "ScmDelete", "RegOpenKey", "RegQuery", "RegSet", "MutexCreate", "MutexWait",
        "EventOpen", "EventWait", "PipeWait", "FileProbe", "FileWrite", "FileCopy", "FileRemove", "WmiComInit",
        "WmiSecurity", "WmiLocator", "WmiConnect", "WmiBlanket", "WmiQuery", "WmiPut"};
    const int i = static_cast<int>(point);
    return i >= 0 && i < kFaultPointCount ? kNames[i] : "?";
}

uint32_t DefaultFaultError(FaultPoint point) {
    switch (point) {
        case FaultPoint::TreeClassDevs:
        case FaultPoint::TreeDevsById: return 8;                // not enough memory for the set
        case FaultPoint::TreeEnumInterface:
        case FaultPoint::TreeInterfacePath: return 259;         // no more items
        case FaultPoint::TreeLocation: return 13;               // invalid data
        case FaultPoint::TreeDeviceId:
        case FaultPoint::TreeNodeStatus:
        case FaultPoint::TreeWalk: return 0x0D;                 // CR_NO_SUCH_DEVNODE
        case FaultPoint::TreeProperty: return 0x25;             // CR_NO_SUCH_VALUE
        case FaultPoint::IoOpenInterface: return 32;            // sharing violation
        case FaultPoint::IoOpenControl: return 5;               // access denied
        case FaultPoint::IoOpenPipe: return 231;                // all pipe instances busy
        case FaultPoint::IoProxyOpen: return 31;                // the driver refuses
        case FaultPoint::IoProxySend: return 121;               // semaphore time-out
        case FaultPoint::IoProxyClose: return 6;                // invalid handle
        case FaultPoint::IoWrite: return 232;                   // the pipe is being closed
        case FaultPoint::ScmOpenManager:
        case FaultPoint::ScmOpenService:
        case FaultPoint::ScmCreate: return 5;
        case FaultPoint::ScmQuery: return 6;
        case FaultPoint::ScmStart: return 577;                  // the image's signature is refused
        case FaultPoint::ScmStop: return 1052;                  // the control is not valid
        case FaultPoint::ScmDelete: return 5;
        case FaultPoint::RegOpenKey:
        case FaultPoint::RegQuery: return 2;
        case FaultPoint::RegSet: return 5;
        case FaultPoint::MutexCreate:
        case FaultPoint::MutexWait: return 5;
        case FaultPoint::EventOpen: return 2;
        case FaultPoint::EventWait: return 258;                 // wait time-out
        case FaultPoint::PipeWait: return 121;
        case FaultPoint::FileProbe: return 2;
        case FaultPoint::FileWrite: return 112;                 // disk full
        case FaultPoint::FileCopy: return 32;
        case FaultPoint::FileRemove: return 5;
        case FaultPoint::WmiComInit: return 0x80010106;         // RPC_E_CHANGED_MODE
        case FaultPoint::WmiSecurity:
        case FaultPoint::WmiLocator:
        case FaultPoint::WmiBlanket: return 0x80004005;         // E_FAIL
        case FaultPoint::WmiConnect: return 0x80041003;         // WBEM_E_ACCESS_DENIED
        case FaultPoint::WmiQuery: return 0x80041017;           // WBEM_E_INVALID_QUERY
        case FaultPoint::WmiPut: return 0x80041003;
        case FaultPoint::kCount: break;
    }
    return 31;
}

void SimFaults::Arm(FaultPoint point, uint32_t occurrence, uint32_t error) {
    m_armed = occurrence > 0 && point != FaultPoint::kCount;
    m_fired = false;
    m_point = point;
    m_at = Calls(point) + occurrence;
    m_error = error ? error : DefaultFaultError(point);
}

void SimFaults::Reset() {
    m_calls.fill(0);
    m_armed = m_fired = false;
}

uint32_t SimFaults::Hit(FaultPoint point) {
    const uint32_t n = ++m_calls[static_cast<size_t>(point)];
    if (!m_armed || point != m_point || n != m_at) return 0;
    m_armed = false;
    m_fired = true;
    return m_error;
}

}  // namespace sim
