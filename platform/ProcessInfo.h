#pragma once
// The process seam: what the system tells about the running process: its architecture and
// that of the machine, file-system redirection of a 32-bit process on a 64-bit system, the
// system's major version and the elevation of the process token.
#include <cstdint>

namespace plat {

// The architecture as the system's two queries report it.
struct ArchitectureInfo {
    // The newer query (process and native machine image types) exists / succeeded.
    bool hasWow64Process2 = false;
    bool wow64Process2Ok = false;
    uint16_t processMachine = 0;  // 0 when the process is not under WOW64
    uint16_t nativeMachine = 0;   // 0x014C x86, 0x8664 x64, 0xAA64 ARM64
    // The older query (a WOW64 flag) exists / succeeded, and the native processor
    // architecture of the system information (0 x86, 9 x64, 12 ARM64).
    bool hasWow64Process = false;
    bool wow64ProcessOk = false;
    bool wow64 = false;
    uint16_t processorArchitecture = 0;
};

// The elevation query of the process token.
struct TokenElevation {
    bool tokenOpened = false;   // the token opened for query
    bool queried = false;       // the elevation information was read
    uint32_t returnedSize = 0;  // bytes the query returned
    uint32_t isElevated = 0;
};

class IProcessInfo {
public:
    virtual ~IProcessInfo() = default;
    virtual ArchitectureInfo QueryArchitecture() = 0;
    // Switches file-system redirection off for the calling thread; `cookie` restores it.
    // False when the system has no such switch or it fails.
    virtual bool DisableFsRedirection(uint64_t& cookie) = 0;
    virtual void RevertFsRedirection(uint64_t cookie) = 0;
    // The system's major version; false when the system does not tell.
    virtual bool OsMajorVersion(uint32_t& major) = 0;
    virtual TokenElevation QueryElevation() = 0;
};

// The seam in use: the installed one, else this platform's real one (on a platform without
// these queries: no architecture query, no redirection, major version 0, not elevated).
IProcessInfo& ProcessInfo();
void SetProcessInfo(IProcessInfo* info);
IProcessInfo& RealProcessInfo();

}  // namespace plat
