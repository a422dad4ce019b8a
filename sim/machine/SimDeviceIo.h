#pragma once
// Device I/O on the simulated machine: opens by name reach the proxy driver's control device
// ("\\.\VxsUpx"), the hub service's pipe ("\\.\pipe\VHubServicePipe") or a device interface
// of the simulated device tree (its path, opened without sharing: a second open of the same
// interface fails with a sharing violation while the first is open). One thread at a time.
#include <cstdint>
#include <map>
#include <string>

#include "platform/DeviceIo.h"
#include "platform/DeviceTree.h"

namespace sim {

class SimDeviceTree;
class SimProxyDriver;
class SimHubService;

class SimDeviceIo final : public plat::IDeviceIo {
public:
    static constexpr uint32_t kSharingViolation = 32;

    SimDeviceIo(SimDeviceTree& tree, SimProxyDriver& driver, SimHubService& service);

    // The device an open interface file is on (false for another handle).
    bool FileDevice(plat::Handle file, plat::DEVINST& devInst) const;
    // Open interface files (a leak shows here).
    size_t OpenInterfaceFiles() const;

    // plat::IDeviceIo
    uint32_t Open(const std::u16string& path, uint32_t flags, plat::Handle& out) override;
    uint32_t Control(plat::Handle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t& returned) override;
    uint32_t Write(plat::Handle h, const void* data, uint32_t size, uint32_t& written) override;
    void Close(plat::Handle h) override;

private:
    enum class Kind { Interface, Control, Pipe };
    struct OpenFile {
        Kind kind = Kind::Interface;
        plat::DEVINST devInst = 0;
        std::u16string path;  // upper case, for interfaces
    };

    SimDeviceTree& m_tree;
    SimProxyDriver& m_driver;
    SimHubService& m_service;
    std::map<plat::Handle, OpenFile> m_open;
    plat::Handle m_nextFile = 0x3F00;
};

}  // namespace sim
