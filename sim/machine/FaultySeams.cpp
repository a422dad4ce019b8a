#include "sim/machine/FaultySeams.h"

#include "sim/machine/SimProxyDriver.h"

namespace sim {
namespace {

std::u16string Upper(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return text;
}

int32_t AsHresult(uint32_t error) { return static_cast<int32_t>(error); }

class FaultyEnumerator final : public plat::IWmiEnumerator {
public:
    FaultyEnumerator(std::unique_ptr<plat::IWmiEnumerator> inner, SimFaults& faults)
        : m_inner(std::move(inner)), m_faults(faults) {}
    int32_t Next(plat::WmiPowerEnable& object) override { return m_inner->Next(object); }
    int32_t PutEnable(bool enable) override {
        if (uint32_t error = m_faults.Hit(FaultPoint::WmiPut)) return AsHresult(error);
        return m_inner->PutEnable(enable);
    }

private:
    std::unique_ptr<plat::IWmiEnumerator> m_inner;
    SimFaults& m_faults;
};

class FaultyServices final : public plat::IWmiServices {
public:
    FaultyServices(std::unique_ptr<plat::IWmiServices> inner, SimFaults& faults)
        : m_inner(std::move(inner)), m_faults(faults) {}
    int32_t SetProxyBlanket() override {
        if (uint32_t error = m_faults.Hit(FaultPoint::WmiBlanket)) return AsHresult(error);
        return m_inner->SetProxyBlanket();
    }
    int32_t ExecQuery(const std::u16string& wql, std::unique_ptr<plat::IWmiEnumerator>& enumerator) override {
        enumerator.reset();
        if (uint32_t error = m_faults.Hit(FaultPoint::WmiQuery)) return AsHresult(error);
        std::unique_ptr<plat::IWmiEnumerator> inner;
        int32_t hr = m_inner->ExecQuery(wql, inner);
        if (inner) enumerator = std::make_unique<FaultyEnumerator>(std::move(inner), m_faults);
        return hr;
    }

private:
    std::unique_ptr<plat::IWmiServices> m_inner;
    SimFaults& m_faults;
};

class FaultyLocator final : public plat::IWmiLocator {
public:
    FaultyLocator(std::unique_ptr<plat::IWmiLocator> inner, SimFaults& faults)
        : m_inner(std::move(inner)), m_faults(faults) {}
    int32_t ConnectServer(const std::u16string& ns, std::unique_ptr<plat::IWmiServices>& services) override {
        services.reset();
        if (uint32_t error = m_faults.Hit(FaultPoint::WmiConnect)) return AsHresult(error);
        std::unique_ptr<plat::IWmiServices> inner;
        int32_t hr = m_inner->ConnectServer(ns, inner);
        if (inner) services = std::make_unique<FaultyServices>(std::move(inner), m_faults);
        return hr;
    }

private:
    std::unique_ptr<plat::IWmiLocator> m_inner;
    SimFaults& m_faults;
};

}  // namespace

// --- Device tree ---------------------------------------------------------------------------

plat::DeviceSet FaultyDeviceTree::GetClassDevs(const plat::Guid& interfaceClass) {
    if (uint32_t error = m_faults.Hit(FaultPoint::TreeClassDevs)) return plat::DeviceSet{false, error, {}};
    return m_inner.GetClassDevs(interfaceClass);
}

plat::DeviceSet FaultyDeviceTree::GetDevsById(const std::u16string& instanceId) {
    if (uint32_t error = m_faults.Hit(FaultPoint::TreeDevsById)) return plat::DeviceSet{false, error, {}};
    return m_inner.GetDevsById(instanceId);
}

uint32_t FaultyDeviceTree::EnumInterface(DEVINST devInst, const plat::Guid& interfaceClass, uint32_t index) {
    if (uint32_t error = m_faults.Hit(FaultPoint::TreeEnumInterface)) return error;
    return m_inner.EnumInterface(devInst, interfaceClass, index);
}

uint32_t FaultyDeviceTree::GetInterfacePath(DEVINST devInst, const plat::Guid& interfaceClass, uint32_t index,
                                            std::u16string& path, uint32_t& detailSize) {
    path.clear();
    detailSize = 0;
    if (uint32_t error = m_faults.Hit(FaultPoint::TreeInterfacePath)) return error;
    return m_inner.GetInterfacePath(devInst, interfaceClass, index, path, detailSize);
}

uint32_t FaultyDeviceTree::GetLocationInformation(DEVINST devInst, std::u16string& text) {
    text.clear();
    if (uint32_t error = m_faults.Hit(FaultPoint::TreeLocation)) return error;
    return m_inner.GetLocationInformation(devInst, text);
}

uint32_t FaultyDeviceTree::ChangeState(DEVINST devInst, bool enable, bool& atParams) {
    return m_inner.ChangeState(devInst, enable, atParams);
}

uint32_t FaultyDeviceTree::CmGetDeviceId(DEVINST devInst, std::u16string& id, uint32_t bufferChars) {
    id.clear();
    if (uint32_t cr = m_faults.Hit(FaultPoint::TreeDeviceId)) return cr;
    return m_inner.CmGetDeviceId(devInst, id, bufferChars);
}

uint32_t FaultyDeviceTree::CmGetParent(DEVINST devInst, DEVINST& out) {
    out = 0;
    if (uint32_t cr = m_faults.Hit(FaultPoint::TreeWalk)) return cr;
    return m_inner.CmGetParent(devInst, out);
}

uint32_t FaultyDeviceTree::CmGetChild(DEVINST devInst, DEVINST& out) {
    out = 0;
    if (uint32_t cr = m_faults.Hit(FaultPoint::TreeWalk)) return cr;
    return m_inner.CmGetChild(devInst, out);
}

uint32_t FaultyDeviceTree::CmGetSibling(DEVINST devInst, DEVINST& out) {
    out = 0;
    if (uint32_t cr = m_faults.Hit(FaultPoint::TreeWalk)) return cr;
    return m_inner.CmGetSibling(devInst, out);
}

uint32_t FaultyDeviceTree::CmGetNodeStatus(DEVINST devInst, uint32_t& status, uint32_t& problem) {
    status = problem = 0;
    if (uint32_t cr = m_faults.Hit(FaultPoint::TreeNodeStatus)) return cr;
    return m_inner.CmGetNodeStatus(devInst, status, problem);
}

uint32_t FaultyDeviceTree::CmGetProperty(DEVINST devInst, const plat::DevPropKey& key, uint32_t& type,
                                         uint8_t* buffer, uint32_t& size) {
    if (uint32_t cr = m_faults.Hit(FaultPoint::TreeProperty)) {
        type = 0;
        size = 0;
        return cr;
    }
    return m_inner.CmGetProperty(devInst, key, type, buffer, size);
}

// --- Device I/O ----------------------------------------------------------------------------

uint32_t FaultyDeviceIo::Open(const std::u16string& path, uint32_t flags, plat::Handle& out) {
    out = plat::kInvalidHandle;
    const std::u16string name = Upper(path);
    FaultPoint point = FaultPoint::IoOpenInterface;
    if (name == Upper(std::u16string(u"\\\\.\\") + SimProxyDriver::kName)) point = FaultPoint::IoOpenControl;
    else if (name.rfind(u"\\\\.\\PIPE\\", 0) == 0) point = FaultPoint::IoOpenPipe;
    if (uint32_t error = m_faults.Hit(point)) return error;
    return m_inner.Open(path, flags, out);
}

uint32_t FaultyDeviceIo::Control(plat::Handle h, uint32_t code, const void* in, uint32_t inSize, void* out,
                                 uint32_t outSize, uint32_t& returned) {
    returned = 0;
    FaultPoint point = code == SimProxyDriver::kIoctlOpen    ? FaultPoint::IoProxyOpen
                       : code == SimProxyDriver::kIoctlClose ? FaultPoint::IoProxyClose
                                                             : FaultPoint::IoProxySend;
    if (uint32_t error = m_faults.Hit(point)) return error;
    return m_inner.Control(h, code, in, inSize, out, outSize, returned);
}

uint32_t FaultyDeviceIo::Write(plat::Handle h, const void* data, uint32_t size, uint32_t& written) {
    written = 0;
    if (uint32_t error = m_faults.Hit(FaultPoint::IoWrite)) return error;
    return m_inner.Write(h, data, size, written);
}

// --- Service control manager ---------------------------------------------------------------

uint32_t FaultyServiceManager::OpenManager(plat::Handle& scm) {
    scm = plat::kNullHandle;
    if (uint32_t error = m_faults.Hit(FaultPoint::ScmOpenManager)) return error;
    return m_inner.OpenManager(scm);
}

uint32_t FaultyServiceManager::OpenServiceByName(plat::Handle scm, const std::u16string& name,
                                                 plat::Handle& service) {
    service = plat::kNullHandle;
    if (uint32_t error = m_faults.Hit(FaultPoint::ScmOpenService)) return error;
    return m_inner.OpenServiceByName(scm, name, service);
}

uint32_t FaultyServiceManager::CreateKernelService(plat::Handle scm, const std::u16string& name,
                                                   const std::u16string& imagePath, plat::Handle& service) {
    service = plat::kNullHandle;
    if (uint32_t error = m_faults.Hit(FaultPoint::ScmCreate)) return error;
    return m_inner.CreateKernelService(scm, name, imagePath, service);
}

uint32_t FaultyServiceManager::QueryState(plat::Handle service, uint32_t& state) {
    if (uint32_t error = m_faults.Hit(FaultPoint::ScmQuery)) return error;
    return m_inner.QueryState(service, state);
}

uint32_t FaultyServiceManager::Start(plat::Handle service) {
    if (uint32_t error = m_faults.Hit(FaultPoint::ScmStart)) return error;
    return m_inner.Start(service);
}

uint32_t FaultyServiceManager::Stop(plat::Handle service, uint32_t& state) {
    if (uint32_t error = m_faults.Hit(FaultPoint::ScmStop)) return error;
    return m_inner.Stop(service, state);
}

uint32_t FaultyServiceManager::Delete(plat::Handle service) {
    if (uint32_t error = m_faults.Hit(FaultPoint::ScmDelete)) return error;
    return m_inner.Delete(service);
}

// --- Registry ------------------------------------------------------------------------------

uint32_t FaultyRegistry::OpenKey(const std::u16string& path, bool writable, plat::Handle& key) {
    key = plat::kNullHandle;
    if (uint32_t error = m_faults.Hit(FaultPoint::RegOpenKey)) return error;
    return m_inner.OpenKey(path, writable, key);
}

uint32_t FaultyRegistry::SubKeyNames(plat::Handle key, std::vector<std::u16string>& names) {
    return m_inner.SubKeyNames(key, names);
}

uint32_t FaultyRegistry::ValueNames(plat::Handle key, std::vector<std::u16string>& names) {
    return m_inner.ValueNames(key, names);
}

uint32_t FaultyRegistry::QueryValue(plat::Handle key, const std::u16string& name, uint32_t& type,
                                    std::vector<uint8_t>& data) {
    if (uint32_t error = m_faults.Hit(FaultPoint::RegQuery)) return error;
    return m_inner.QueryValue(key, name, type, data);
}

uint32_t FaultyRegistry::SetValue(plat::Handle key, const std::u16string& name, uint32_t type,
                                  const std::vector<uint8_t>& data) {
    if (uint32_t error = m_faults.Hit(FaultPoint::RegSet)) return error;
    return m_inner.SetValue(key, name, type, data);
}

// --- Named objects -------------------------------------------------------------------------

uint32_t FaultyNamedObjects::CreateNamedMutex(const std::u16string& name, plat::Handle& mutex) {
    mutex = plat::kNullHandle;
    if (uint32_t error = m_faults.Hit(FaultPoint::MutexCreate)) return error;
    return m_inner.CreateNamedMutex(name, mutex);
}

uint32_t FaultyNamedObjects::WaitMutex(plat::Handle mutex) {
    if (uint32_t error = m_faults.Hit(FaultPoint::MutexWait)) return error;
    return m_inner.WaitMutex(mutex);
}

uint32_t FaultyNamedObjects::OpenNamedEvent(const std::u16string& name, plat::Handle& event) {
    event = plat::kNullHandle;
    if (uint32_t error = m_faults.Hit(FaultPoint::EventOpen)) return error;
    return m_inner.OpenNamedEvent(name, event);
}

uint32_t FaultyNamedObjects::WaitEvent(plat::Handle event, uint32_t timeoutMs) {
    if (uint32_t error = m_faults.Hit(FaultPoint::EventWait)) return error;
    return m_inner.WaitEvent(event, timeoutMs);
}

uint32_t FaultyNamedObjects::WaitPipe(const std::u16string& name) {
    if (uint32_t error = m_faults.Hit(FaultPoint::PipeWait)) return error;
    return m_inner.WaitPipe(name);
}

// --- Files ---------------------------------------------------------------------------------

uint32_t FaultyFileSystem::GetAttributes(const std::u16string& path, bool& isDirectory) {
    return m_inner.GetAttributes(path, isDirectory);
}

uint32_t FaultyFileSystem::ProbeRead(const std::u16string& path) {
    if (uint32_t error = m_faults.Hit(FaultPoint::FileProbe)) return error;
    return m_inner.ProbeRead(path);
}

uint32_t FaultyFileSystem::WriteNewFile(const std::u16string& path, const void* data, uint32_t size) {
    if (uint32_t error = m_faults.Hit(FaultPoint::FileWrite)) return error;
    return m_inner.WriteNewFile(path, data, size);
}

uint32_t FaultyFileSystem::CopyOver(const std::u16string& from, const std::u16string& to) {
    if (uint32_t error = m_faults.Hit(FaultPoint::FileCopy)) return error;
    return m_inner.CopyOver(from, to);
}

uint32_t FaultyFileSystem::Remove(const std::u16string& path) {
    if (uint32_t error = m_faults.Hit(FaultPoint::FileRemove)) return error;
    return m_inner.Remove(path);
}

// --- WMI -----------------------------------------------------------------------------------

int32_t FaultyWmi::ComInitialize() {
    if (uint32_t error = m_faults.Hit(FaultPoint::WmiComInit)) return AsHresult(error);
    return m_inner.ComInitialize();
}

int32_t FaultyWmi::InitializeSecurity() {
    if (uint32_t error = m_faults.Hit(FaultPoint::WmiSecurity)) return AsHresult(error);
    return m_inner.InitializeSecurity();
}

int32_t FaultyWmi::CreateLocator(std::unique_ptr<plat::IWmiLocator>& locator) {
    locator.reset();
    if (uint32_t error = m_faults.Hit(FaultPoint::WmiLocator)) return AsHresult(error);
    std::unique_ptr<plat::IWmiLocator> inner;
    int32_t hr = m_inner.CreateLocator(inner);
    if (inner) locator = std::make_unique<FaultyLocator>(std::move(inner), m_faults);
    return hr;
}

}  // namespace sim
