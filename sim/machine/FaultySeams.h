#pragma once
// The seams a simulated machine installs: each passes its calls on to the machine's facility
// after asking its failure point (SimFaults). A call that is made to fail returns the point's
// error without reaching the facility, so it has no effect, as a real call refused at its
// start: no handle is made, nothing is written, no service is touched.
#include <memory>
#include <string>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/DeviceTree.h"
#include "platform/FileSystem.h"
#include "platform/NamedObjects.h"
#include "platform/Registry.h"
#include "platform/ServiceManager.h"
#include "platform/Wmi.h"
#include "sim/machine/SimFaults.h"

namespace sim {

using plat::DEVINST;

class FaultyDeviceTree final : public plat::IDeviceTree {
public:
    FaultyDeviceTree(plat::IDeviceTree& inner, SimFaults& faults) : m_inner(inner), m_faults(faults) {}
    plat::DeviceSet GetClassDevs(const plat::Guid& interfaceClass) override;
    plat::DeviceSet GetDevsById(const std::u16string& instanceId) override;
    uint32_t EnumInterface(DEVINST devInst, const plat::Guid& interfaceClass, uint32_t index) override;
    uint32_t GetInterfacePath(DEVINST devInst, const plat::Guid& interfaceClass, uint32_t index,
                              std::u16string& path, uint32_t& detailSize) override;
    uint32_t GetLocationInformation(DEVINST devInst, std::u16string& text) override;
    uint32_t ChangeState(DEVINST devInst, bool enable, bool& atParams) override;
    uint32_t CmGetDeviceId(DEVINST devInst, std::u16string& id, uint32_t bufferChars = 200) override;
    uint32_t CmGetParent(DEVINST devInst, DEVINST& out) override;
    uint32_t CmGetChild(DEVINST devInst, DEVINST& out) override;
    uint32_t CmGetSibling(DEVINST devInst, DEVINST& out) override;
    uint32_t CmGetNodeStatus(DEVINST devInst, uint32_t& status, uint32_t& problem) override;
    uint32_t CmGetProperty(DEVINST devInst, const plat::DevPropKey& key, uint32_t& type, uint8_t* buffer,
                           uint32_t& size) override;

private:
    plat::IDeviceTree& m_inner;
    SimFaults& m_faults;
};

class FaultyDeviceIo final : public plat::IDeviceIo {
public:
    FaultyDeviceIo(plat::IDeviceIo& inner, SimFaults& faults) : m_inner(inner), m_faults(faults) {}
    uint32_t Open(const std::u16string& path, uint32_t flags, plat::Handle& out) override;
    uint32_t Control(plat::Handle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t& returned) override;
    uint32_t Write(plat::Handle h, const void* data, uint32_t size, uint32_t& written) override;
    void Close(plat::Handle h) override { m_inner.Close(h); }

private:
    plat::IDeviceIo& m_inner;
    SimFaults& m_faults;
};

class FaultyServiceManager final : public plat::IServiceManager {
public:
    FaultyServiceManager(plat::IServiceManager& inner, SimFaults& faults) : m_inner(inner), m_faults(faults) {}
    uint32_t OpenManager(plat::Handle& scm) override;
    uint32_t OpenServiceByName(plat::Handle scm, const std::u16string& name, plat::Handle& service) override;
    uint32_t CreateKernelService(plat::Handle scm, const std::u16string& name, const std::u16string& imagePath,
                                 plat::Handle& service) override;
    uint32_t QueryState(plat::Handle service, uint32_t& state) override;
    uint32_t Start(plat::Handle service) override;
    uint32_t Stop(plat::Handle service, uint32_t& state) override;
    uint32_t Delete(plat::Handle service) override;
    void CloseService(plat::Handle h) override { m_inner.CloseService(h); }

private:
    plat::IServiceManager& m_inner;
    SimFaults& m_faults;
};

class FaultyRegistry final : public plat::IRegistry {
public:
    FaultyRegistry(plat::IRegistry& inner, SimFaults& faults) : m_inner(inner), m_faults(faults) {}
    uint32_t OpenKey(const std::u16string& path, bool writable, plat::Handle& key) override;
    uint32_t SubKeyNames(plat::Handle key, std::vector<std::u16string>& names) override;
    uint32_t ValueNames(plat::Handle key, std::vector<std::u16string>& names) override;
    uint32_t QueryValue(plat::Handle key, const std::u16string& name, uint32_t& type,
                        std::vector<uint8_t>& data) override;
    uint32_t SetValue(plat::Handle key, const std::u16string& name, uint32_t type,
                      const std::vector<uint8_t>& data) override;
    void CloseKey(plat::Handle key) override { m_inner.CloseKey(key); }

private:
    plat::IRegistry& m_inner;
    SimFaults& m_faults;
};

class FaultyNamedObjects final : public plat::INamedObjects {
public:
    FaultyNamedObjects(plat::INamedObjects& inner, SimFaults& faults) : m_inner(inner), m_faults(faults) {}
    uint32_t CreateNamedMutex(const std::u16string& name, plat::Handle& mutex) override;
    uint32_t WaitMutex(plat::Handle mutex) override;
    uint32_t ReleaseMutex(plat::Handle mutex) override { return m_inner.ReleaseMutex(mutex); }
    uint32_t OpenNamedEvent(const std::u16string& name, plat::Handle& event) override;
    uint32_t WaitEvent(plat::Handle event, uint32_t timeoutMs) override;
    uint32_t WaitPipe(const std::u16string& name) override;
    void Close(plat::Handle h) override { m_inner.Close(h); }

private:
    plat::INamedObjects& m_inner;
    SimFaults& m_faults;
};

class FaultyFileSystem final : public plat::IFileSystem {
public:
    FaultyFileSystem(plat::IFileSystem& inner, SimFaults& faults) : m_inner(inner), m_faults(faults) {}
    std::u16string SystemDirectory() override { return m_inner.SystemDirectory(); }
    std::u16string TempDirectory() override { return m_inner.TempDirectory(); }
    uint32_t GetAttributes(const std::u16string& path, bool& isDirectory) override;
    uint32_t ProbeRead(const std::u16string& path) override;
    uint32_t WriteNewFile(const std::u16string& path, const void* data, uint32_t size) override;
    uint32_t CopyOver(const std::u16string& from, const std::u16string& to) override;
    uint32_t Remove(const std::u16string& path) override;
    bool ReadFileVersion(const std::u16string& path, plat::FileVersion& version) override {
        return m_inner.ReadFileVersion(path, version);
    }

private:
    plat::IFileSystem& m_inner;
    SimFaults& m_faults;
};

class FaultyWmi final : public plat::IWmi {
public:
    FaultyWmi(plat::IWmi& inner, SimFaults& faults) : m_inner(inner), m_faults(faults) {}
    int32_t ComInitialize() override;
    void ComUninitialize() override { m_inner.ComUninitialize(); }
    int32_t InitializeSecurity() override;
    int32_t CreateLocator(std::unique_ptr<plat::IWmiLocator>& locator) override;

private:
    plat::IWmi& m_inner;
    SimFaults& m_faults;
};

}  // namespace sim
