#include "sim/machine/SimServiceManager.h"

#include "sim/machine/SimFileSystem.h"
#include "sim/machine/SimProcess.h"
#include "sim/machine/SimRegistry.h"

namespace sim {
namespace {
constexpr uint32_t kServiceCannotAcceptControl = 1061;
}

SimServiceManager::SimServiceManager(const SimProcess& process, SimRegistry& registry, SimFileSystem& files)
    : m_process(process), m_registry(registry), m_files(files) {}

std::u16string SimServiceManager::Key(const std::u16string& name) {
    std::u16string key = name;
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return key;
}

std::u16string SimServiceManager::ServiceKey(const std::u16string& name) {
    return u"System\\CurrentControlSet\\SERVICES\\" + name;
}

void SimServiceManager::AttachDriver(const std::u16string& name, Driver* driver) { m_drivers[Key(name)] = driver; }

void SimServiceManager::InstallService(const std::u16string& name, const std::u16string& imagePath) {
    Service& s = m_services[Key(name)];
    s.name = name;
    s.imagePath = imagePath;
    m_registry.CreateKey(ServiceKey(name));
}

bool SimServiceManager::ServiceExists(const std::u16string& name) const { return m_services.count(Key(name)) != 0; }

uint32_t SimServiceManager::State(const std::u16string& name) const {
    auto it = m_services.find(Key(name));
    return it == m_services.end() ? 0 : it->second.state;
}

int SimServiceManager::Starts(const std::u16string& name) const {
    auto it = m_services.find(Key(name));
    return it == m_services.end() ? 0 : it->second.starts;
}

SimServiceManager::Service* SimServiceManager::FindService(plat::Handle handle) {
    auto it = m_handles.find(handle);
    if (it == m_handles.end() || it->second.isManager) return nullptr;
    auto s = m_services.find(it->second.service);
    return s == m_services.end() ? nullptr : &s->second;
}

uint32_t SimServiceManager::OpenManager(plat::Handle& scm) {
    scm = plat::kNullHandle;
    if (!m_process.elevated) return plat::err::kAccessDenied;
    scm = m_nextHandle++;
    m_handles[scm] = {true, {}};
    return 0;
}

uint32_t SimServiceManager::OpenServiceByName(plat::Handle scm, const std::u16string& name, plat::Handle& service) {
    service = plat::kNullHandle;
    auto it = m_handles.find(scm);
    if (it == m_handles.end() || !it->second.isManager) return plat::err::kInvalidHandle;
    auto s = m_services.find(Key(name));
    if (s == m_services.end()) return plat::err::kServiceDoesNotExist;
    if (s->second.markedForDelete) return plat::err::kServiceMarkedForDelete;
    ++s->second.handles;
    service = m_nextHandle++;
    m_handles[service] = {false, Key(name)};
    return 0;
}

uint32_t SimServiceManager::CreateKernelService(plat::Handle scm, const std::u16string& name,
                                                const std::u16string& imagePath, plat::Handle& service) {
    service = plat::kNullHandle;
    auto it = m_handles.find(scm);
    if (it == m_handles.end() || !it->second.isManager) return plat::err::kInvalidHandle;
    auto s = m_services.find(Key(name));
    if (s != m_services.end())
        return s->second.markedForDelete ? plat::err::kServiceMarkedForDelete : plat::err::kServiceExists;
    InstallService(name, imagePath);
    ++m_services[Key(name)].handles;
    service = m_nextHandle++;
    m_handles[service] = {false, Key(name)};
    return 0;
}

uint32_t SimServiceManager::QueryState(plat::Handle service, uint32_t& state) {
    Service* s = FindService(service);
    if (!s) return plat::err::kInvalidHandle;
    state = s->state;
    return 0;
}

uint32_t SimServiceManager::Start(plat::Handle service) {
    Service* s = FindService(service);
    if (!s) return plat::err::kInvalidHandle;
    if (s->markedForDelete) return plat::err::kServiceMarkedForDelete;
    if (s->state != kStopped) return plat::err::kServiceAlreadyRunning;
    if (!m_files.Exists(s->imagePath)) return plat::err::kFileNotFound;
    auto driver = m_drivers.find(Key(s->name));
    if (driver != m_drivers.end() && driver->second)
        if (uint32_t error = driver->second->Load(s->imagePath)) return error;
    m_files.SetLocked(s->imagePath, true);
    s->state = kRunning;
    ++s->starts;
    return 0;
}

uint32_t SimServiceManager::Stop(plat::Handle service, uint32_t& state) {
    Service* s = FindService(service);
    if (!s) return plat::err::kInvalidHandle;
    if (s->state == kStopped) return plat::err::kServiceNotActive;
    if (s->state == kStopPending) return kServiceCannotAcceptControl;
    auto driver = m_drivers.find(Key(s->name));
    if (driver != m_drivers.end() && driver->second && !driver->second->Unload()) {
        s->state = kStopPending;
    } else {
        m_files.SetLocked(s->imagePath, false);
        s->state = kStopped;
    }
    state = s->state;
    return 0;
}

void SimServiceManager::DriverUnloaded(const std::u16string& name) {
    auto s = m_services.find(Key(name));
    if (s == m_services.end() || s->second.state != kStopPending) return;
    m_files.SetLocked(s->second.imagePath, false);
    s->second.state = kStopped;
    CollectDeleted(s->first);
}

uint32_t SimServiceManager::Delete(plat::Handle service) {
    Service* s = FindService(service);
    if (!s) return plat::err::kInvalidHandle;
    if (s->markedForDelete) return plat::err::kServiceMarkedForDelete;
    s->markedForDelete = true;
    return 0;
}

void SimServiceManager::CollectDeleted(const std::u16string& key) {
    auto s = m_services.find(key);
    if (s == m_services.end() || !s->second.markedForDelete || s->second.handles > 0 || s->second.state != kStopped)
        return;
    m_registry.DeleteKey(ServiceKey(s->second.name));
    m_services.erase(s);
}

void SimServiceManager::CloseService(plat::Handle h) {
    auto it = m_handles.find(h);
    if (it == m_handles.end()) return;
    Open open = it->second;
    m_handles.erase(it);
    if (open.isManager) return;
    auto s = m_services.find(open.service);
    if (s == m_services.end()) return;
    --s->second.handles;
    CollectDeleted(open.service);
}

}  // namespace sim
