#pragma once
// Failure points of the simulated machine's Windows facilities. Every call the plug-in makes
// through a seam of the scene passes one named point; a test arms a point to fail one of its
// calls (the n-th from the arming on) with the error the real facility gives there, and the
// call then fails before it has any effect. Counting every point's calls lets a test first
// run an operation cleanly and then fail each call it made, one run per call.
#include <array>
#include <cstddef>
#include <cstdint>

namespace sim {

enum class FaultPoint : int {
    // Device tree (configuration manager, setup API).
    TreeClassDevs, TreeDevsById, TreeEnumInterface, TreeInterfacePath, TreeLocation, TreeDeviceId, TreeNodeStatus,
    TreeProperty, TreeWalk,
    // Device I/O: opens by name, the proxy driver's three requests, pipe writes.
    IoOpenInterface, IoOpenControl, IoOpenPipe, IoProxyOpen, IoProxySend, IoProxyClose, IoWrite,
    // Service control manager.
    ScmOpenManager, ScmOpenService, ScmCreate, ScmQuery, ScmStart, ScmStop, ScmDelete,
    // Registry.
    RegOpenKey, RegQuery, RegSet,
    // Named objects.
    MutexCreate, MutexWait, EventOpen, EventWait, PipeWait,
    // The driver's files.
    FileProbe, FileWrite, FileCopy, FileRemove,
    // WMI.
    WmiComInit, WmiSecurity, WmiLocator, WmiConnect, WmiBlanket, WmiQuery, WmiPut,
    kCount
};
inline constexpr int kFaultPointCount = static_cast<int>(FaultPoint::kCount);

const char* FaultPointName(FaultPoint point);
// The error a real facility answers at that point in the usual failure (a Win32 error, a
// configuration-manager result for the Tree points but the setup-API ones, an HRESULT for WMI).
uint32_t DefaultFaultError(FaultPoint point);

class SimFaults {
public:
    // Fails the `occurrence`-th call (1 = the next) of `point` from now on with `error`
    // (0: its default error). One armed fault at a time; arming again replaces it.
    void Arm(FaultPoint point, uint32_t occurrence, uint32_t error = 0);
    void Disarm() { m_armed = false; }
    // Forgets the counts (and the armed fault).
    void Reset();

    // Counts one call of `point`: the error to fail it with, or 0.
    uint32_t Hit(FaultPoint point);

    uint32_t Calls(FaultPoint point) const { return m_calls[static_cast<size_t>(point)]; }
    // Whether the armed fault has failed its call.
    bool Fired() const { return m_fired; }

private:
    std::array<uint32_t, kFaultPointCount> m_calls{};
    bool m_armed = false;
    bool m_fired = false;
    FaultPoint m_point = FaultPoint::kCount;
    uint32_t m_at = 0;  // the call count of the point that fails
    uint32_t m_error = 0;
};

}  // namespace sim
