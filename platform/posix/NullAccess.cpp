// The access seams on a platform that has no proxy driver, service manager, registry, WMI or
// hub service: every device operation fails cleanly and nothing is found.
#include "platform/DeviceIo.h"
#include "platform/FileSystem.h"
#include "platform/NamedObjects.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "platform/ServiceManager.h"
#include "platform/Wmi.h"

namespace plat {
namespace {

class NullDeviceIo final : public IDeviceIo {
public:
    uint32_t Open(const std::u16string&, uint32_t, Handle& out) override {
        out = kInvalidHandle;
        return err::kFileNotFound;
    }
    uint32_t Control(Handle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t& returned) override {
        returned = 0;
        return err::kInvalidHandle;
    }
    uint32_t Write(Handle, const void*, uint32_t, uint32_t& written) override {
        written = 0;
        return err::kInvalidHandle;
    }
    void Close(Handle) override {}
};

class NullServiceManager final : public IServiceManager {
public:
    uint32_t OpenManager(Handle& scm) override {
        scm = kNullHandle;
        return err::kCallNotImplemented;
    }
    uint32_t OpenServiceByName(Handle, const std::u16string&, Handle& service) override {
        service = kNullHandle;
        return err::kInvalidHandle;
    }
    uint32_t CreateKernelService(Handle, const std::u16string&, const std::u16string&, Handle& service) override {
        service = kNullHandle;
        return err::kInvalidHandle;
    }
    uint32_t QueryState(Handle, uint32_t&) override { return err::kInvalidHandle; }
    uint32_t Start(Handle) override { return err::kInvalidHandle; }
    uint32_t Stop(Handle, uint32_t&) override { return err::kInvalidHandle; }
    uint32_t Delete(Handle) override { return err::kInvalidHandle; }
    void CloseService(Handle) override {}
};

class NullRegistry final : public IRegistry {
public:
    uint32_t OpenKey(const std::u16string&, bool, Handle& key) override {
        key = kNullHandle;
        return err::kFileNotFound;
    }
    uint32_t SubKeyNames(Handle, std::vector<std::u16string>&) override { return err::kInvalidHandle; }
    uint32_t ValueNames(Handle, std::vector<std::u16string>&) override { return err::kInvalidHandle; }
    uint32_t QueryValue(Handle, const std::u16string&, uint32_t&, std::vector<uint8_t>&) override {
        return err::kInvalidHandle;
    }
    uint32_t SetValue(Handle, const std::u16string&, uint32_t, const std::vector<uint8_t>&) override {
        return err::kInvalidHandle;
    }
    void CloseKey(Handle) override {}
};

// Mutexes only serialise within the process: one thread calls the plug-in at a time.
class NullNamedObjects final : public INamedObjects {
public:
    uint32_t CreateNamedMutex(const std::u16string&, Handle& mutex) override {
        mutex = 1;
        return 0;
    }
    uint32_t WaitMutex(Handle) override { return 0; }
    uint32_t ReleaseMutex(Handle) override { return 0; }
    uint32_t OpenNamedEvent(const std::u16string&, Handle& event) override {
        event = kNullHandle;
        return err::kFileNotFound;
    }
    uint32_t WaitEvent(Handle, uint32_t) override { return err::kInvalidHandle; }
    uint32_t WaitPipe(const std::u16string&) override { return err::kFileNotFound; }
    void Close(Handle) override {}
};

class NullWmi final : public IWmi {
public:
    int32_t ComInitialize() override { return hr::kOk; }
    void ComUninitialize() override {}
    int32_t InitializeSecurity() override { return hr::kOk; }
    int32_t CreateLocator(std::unique_ptr<IWmiLocator>& locator) override {
        locator.reset();
        return hr::kNotImplemented;
    }
};

class NullProcessInfo final : public IProcessInfo {
public:
    ArchitectureInfo QueryArchitecture() override { return {}; }
    bool DisableFsRedirection(uint64_t& cookie) override {
        cookie = 0;
        return false;
    }
    void RevertFsRedirection(uint64_t) override {}
    bool OsMajorVersion(uint32_t& major) override {
        major = 0;
        return false;
    }
    TokenElevation QueryElevation() override { return {}; }
};

class NullFileSystem final : public IFileSystem {
public:
    std::u16string SystemDirectory() override { return {}; }
    std::u16string TempDirectory() override { return {}; }
    uint32_t GetAttributes(const std::u16string&, bool& isDirectory) override {
        isDirectory = false;
        return err::kPathNotFound;
    }
    uint32_t ProbeRead(const std::u16string&) override { return err::kPathNotFound; }
    uint32_t WriteNewFile(const std::u16string&, const void*, uint32_t) override { return err::kAccessDenied; }
    uint32_t CopyOver(const std::u16string&, const std::u16string&) override { return err::kAccessDenied; }
    uint32_t Remove(const std::u16string&) override { return err::kPathNotFound; }
    bool ReadFileVersion(const std::u16string&, FileVersion&) override { return false; }
};

}  // namespace

IDeviceIo& RealDeviceIo() {
    static NullDeviceIo io;
    return io;
}
IServiceManager& RealServiceManager() {
    static NullServiceManager manager;
    return manager;
}
IRegistry& RealRegistry() {
    static NullRegistry registry;
    return registry;
}
INamedObjects& RealNamedObjects() {
    static NullNamedObjects objects;
    return objects;
}
IWmi& RealWmi() {
    static NullWmi wmi;
    return wmi;
}
IProcessInfo& RealProcessInfo() {
    static NullProcessInfo info;
    return info;
}
IFileSystem& RealFileSystem() {
    static NullFileSystem fs;
    return fs;
}

}  // namespace plat
