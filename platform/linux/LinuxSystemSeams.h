#pragma once
// The Windows facilities that Linux has no counterpart for, as the plug-in needs them here:
// - service manager: none (err::kCallNotImplemented): the proxy driver's load goes straight to
//   the control device, which the kernel's usbfs always provides;
// - registry: no keys (err::kFileNotFound): no "RefCount" is read, so no unload removes
//   anything;
// - named objects: the driver's mutex serialises within the process only (nothing is
//   installed that other processes could race for); the hub service's event and pipe do not
//   exist;
// - file system: no system directory, so there is no driver file to stage, copy or delete;
//   the write operations refuse (err::kAccessDenied), the read-only ones are real;
// - process: the machine from uname; the system version query answers nothing, so the access
//   layer treats every process as one that may switch the power setting itself (the sysfs
//   write is what is permission-checked); elevation is the effective user ID 0.
#include "platform/FileSystem.h"
#include "platform/NamedObjects.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "platform/ServiceManager.h"

namespace plat::linuxusb {

class LinuxServiceManager final : public IServiceManager {
public:
    uint32_t OpenManager(Handle& scm) override;
    uint32_t OpenServiceByName(Handle scm, const std::u16string& name, Handle& service) override;
    uint32_t CreateKernelService(Handle scm, const std::u16string& name, const std::u16string& imagePath,
                                 Handle& service) override;
    uint32_t QueryState(Handle service, uint32_t& state) override;
    uint32_t Start(Handle service) override;
    uint32_t Stop(Handle service, uint32_t& state) override;
    uint32_t Delete(Handle service) override;
    void CloseService(Handle) override {}
};

class LinuxRegistry final : public IRegistry {
public:
    uint32_t OpenKey(const std::u16string& path, bool writable, Handle& key) override;
    uint32_t SubKeyNames(Handle key, std::vector<std::u16string>& names) override;
    uint32_t ValueNames(Handle key, std::vector<std::u16string>& names) override;
    uint32_t QueryValue(Handle key, const std::u16string& name, uint32_t& type, std::vector<uint8_t>& data) override;
    uint32_t SetValue(Handle key, const std::u16string& name, uint32_t type, const std::vector<uint8_t>& data) override;
    void CloseKey(Handle) override {}
};

class LinuxNamedObjects final : public INamedObjects {
public:
    uint32_t CreateNamedMutex(const std::u16string& name, Handle& mutex) override;
    uint32_t WaitMutex(Handle mutex) override;
    uint32_t ReleaseMutex(Handle mutex) override;
    uint32_t OpenNamedEvent(const std::u16string& name, Handle& event) override;
    uint32_t WaitEvent(Handle event, uint32_t timeoutMs) override;
    uint32_t WaitPipe(const std::u16string& name) override;
    void Close(Handle) override {}
};

class LinuxFileSystem final : public IFileSystem {
public:
    std::u16string SystemDirectory() override { return {}; }
    std::u16string TempDirectory() override;
    uint32_t GetAttributes(const std::u16string& path, bool& isDirectory) override;
    uint32_t ProbeRead(const std::u16string& path) override;
    uint32_t WriteNewFile(const std::u16string& path, const void* data, uint32_t size) override;
    uint32_t CopyOver(const std::u16string& from, const std::u16string& to) override;
    uint32_t Remove(const std::u16string& path) override;
    bool ReadFileVersion(const std::u16string& path, FileVersion& version) override;
};

class LinuxProcessInfo final : public IProcessInfo {
public:
    ArchitectureInfo QueryArchitecture() override;
    bool DisableFsRedirection(uint64_t& cookie) override;
    void RevertFsRedirection(uint64_t) override {}
    bool OsMajorVersion(uint32_t& major) override;
    TokenElevation QueryElevation() override;
};

}  // namespace plat::linuxusb
