// Selection of the seams the USB access layer uses: an installed simulation or fake wins over
// the platform's real implementation.
#include "platform/DeviceIo.h"
#include "platform/FileSystem.h"
#include "platform/NamedObjects.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "platform/ServiceManager.h"
#include "platform/Wmi.h"

namespace plat {
namespace {
IDeviceIo* g_deviceIo = nullptr;
IServiceManager* g_serviceManager = nullptr;
IRegistry* g_registry = nullptr;
INamedObjects* g_namedObjects = nullptr;
IWmi* g_wmi = nullptr;
IProcessInfo* g_processInfo = nullptr;
IFileSystem* g_fileSystem = nullptr;
}  // namespace

IDeviceIo& DeviceIo() { return g_deviceIo ? *g_deviceIo : RealDeviceIo(); }
void SetDeviceIo(IDeviceIo* io) { g_deviceIo = io; }

IServiceManager& ServiceManager() { return g_serviceManager ? *g_serviceManager : RealServiceManager(); }
void SetServiceManager(IServiceManager* manager) { g_serviceManager = manager; }

IRegistry& Registry() { return g_registry ? *g_registry : RealRegistry(); }
void SetRegistry(IRegistry* registry) { g_registry = registry; }

INamedObjects& NamedObjects() { return g_namedObjects ? *g_namedObjects : RealNamedObjects(); }
void SetNamedObjects(INamedObjects* objects) { g_namedObjects = objects; }

IWmi& Wmi() { return g_wmi ? *g_wmi : RealWmi(); }
void SetWmi(IWmi* wmi) { g_wmi = wmi; }

IProcessInfo& ProcessInfo() { return g_processInfo ? *g_processInfo : RealProcessInfo(); }
void SetProcessInfo(IProcessInfo* info) { g_processInfo = info; }

IFileSystem& FileSystem() { return g_fileSystem ? *g_fileSystem : RealFileSystem(); }
void SetFileSystem(IFileSystem* fs) { g_fileSystem = fs; }

uint32_t ReadRegistryDword(const std::u16string& path, const std::u16string& name, uint32_t& value) {
    IRegistry& registry = Registry();
    Handle key = kNullHandle;
    if (uint32_t error = registry.OpenKey(path, false, key)) return error;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    uint32_t error = registry.QueryValue(key, name, type, data);
    registry.CloseKey(key);
    if (error) return error;
    if (data.size() != 4) return err::kInvalidParameter;
    value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
            static_cast<uint32_t>(data[3]) << 24;
    return 0;
}

}  // namespace plat
