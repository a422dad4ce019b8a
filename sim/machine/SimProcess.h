#pragma once
// The simulated process: a 64-bit process on a 64-bit Windows 10, elevated or not.
#include "platform/ProcessInfo.h"

namespace sim {

class SimProcess final : public plat::IProcessInfo {
public:
    bool elevated = true;

    plat::ArchitectureInfo QueryArchitecture() override {
        plat::ArchitectureInfo info;
        info.hasWow64Process2 = info.wow64Process2Ok = true;
        info.processMachine = 0;  // not under WOW64
        info.nativeMachine = 0x8664;
        info.hasWow64Process = info.wow64ProcessOk = true;
        info.processorArchitecture = 9;
        return info;
    }
    bool DisableFsRedirection(uint64_t& cookie) override {
        cookie = 0;
        return true;
    }
    void RevertFsRedirection(uint64_t) override {}
    bool OsMajorVersion(uint32_t& major) override {
        major = 10;
        return true;
    }
    plat::TokenElevation QueryElevation() override {
        plat::TokenElevation token;
        token.tokenOpened = token.queried = true;
        token.returnedSize = 4;
        token.isElevated = elevated ? 1 : 0;
        return token;
    }
};

}  // namespace sim
