#pragma once
#include <map>
#include <stdexcept>
#include <string>

#include "platform/Host.h"

// A host seam whose answers a test sets; installed for its lifetime.
class FakeHost : public plat::IHost {
public:
    FakeHost();
    ~FakeHost() override;

    std::string modulePath;
    plat::DateTime localNow{2021, 10, 25, 14, 7, 30};
    uint32_t findError = 0;                   // nonzero: the file search fails with it
    plat::FileTime lastWrite = 0;             // file time reported by the search
    bool hasVersion = true;
    plat::FileVersion version{0x00010002, 0x00030004};
    uint32_t lastError = 0;

    bool throwOnModulePath = false;           // the module path question throws (a failing system)

    std::string ModulePath() override {
        if (throwOnModulePath) throw std::runtime_error("module path unavailable");
        return modulePath;
    }
    uint32_t FindFileLastWrite(const std::string&, plat::FileTime& t) override {
        if (findError) return findError;
        t = lastWrite;
        return 0;
    }
    bool ReadFileVersion(const std::string&, plat::FileVersion& v) override {
        if (hasVersion) v = version;
        return hasVersion;
    }
    plat::DateTime LocalNow() override { return localNow; }
    uint32_t LastError() override { return lastError; }
};

// The file time of a UTC date and time.
plat::FileTime MakeFileTime(int year, int month, int day, int hour, int minute, int second = 0);
