#include <windows.h>

#include "platform/ServiceManager.h"
#include "platform/win32/Win32Handles.h"

namespace plat {
namespace {

using win32::FromHandle;
using win32::ToHandle;

class Win32ServiceManager final : public IServiceManager {
public:
    uint32_t OpenManager(Handle& scm) override {
        SC_HANDLE h = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        scm = ToHandle(h);
        return h ? 0 : GetLastError();
    }

    uint32_t OpenServiceByName(Handle scm, const std::u16string& name, Handle& service) override {
        SC_HANDLE h = OpenServiceW(FromHandle<SC_HANDLE>(scm), win32::Wide(name), SERVICE_ALL_ACCESS);
        service = ToHandle(h);
        return h ? 0 : GetLastError();
    }

    uint32_t CreateKernelService(Handle scm, const std::u16string& name, const std::u16string& imagePath,
                                 Handle& service) override {
        SC_HANDLE h = CreateServiceW(FromHandle<SC_HANDLE>(scm), win32::Wide(name), win32::Wide(name),
                                     DELETE | SERVICE_STOP | SERVICE_START, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                     SERVICE_ERROR_IGNORE, win32::Wide(imagePath), nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
        service = ToHandle(h);
        return h ? 0 : GetLastError();
    }

    uint32_t QueryState(Handle service, uint32_t& state) override {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(FromHandle<SC_HANDLE>(service), &status)) return GetLastError();
        state = status.dwCurrentState;
        return 0;
    }

    uint32_t Start(Handle service) override {
        return StartServiceW(FromHandle<SC_HANDLE>(service), 0, nullptr) ? 0 : GetLastError();
    }

    uint32_t Stop(Handle service, uint32_t& state) override {
        SERVICE_STATUS status{};
        if (!ControlService(FromHandle<SC_HANDLE>(service), SERVICE_CONTROL_STOP, &status)) return GetLastError();
        state = status.dwCurrentState;
        return 0;
    }

    uint32_t Delete(Handle service) override {
        return DeleteService(FromHandle<SC_HANDLE>(service)) ? 0 : GetLastError();
    }

    void CloseService(Handle h) override {
        if (h != kNullHandle) CloseServiceHandle(FromHandle<SC_HANDLE>(h));
    }
};

}  // namespace

IServiceManager& RealServiceManager() {
    static Win32ServiceManager manager;
    return manager;
}

}  // namespace plat
