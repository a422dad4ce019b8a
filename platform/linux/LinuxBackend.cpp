// The real device tree and access seams of a Linux build with libusb-1.0: one backend for the
// module, made on first use. Its parts go in this order (and away in the reverse one): the
// sysfs power files, the libusb bus, then what uses them.
#include "platform/linux/LibusbBus.h"
#include "platform/linux/LinuxDeviceIo.h"
#include "platform/linux/LinuxDeviceTree.h"
#include "platform/linux/LinuxSystemSeams.h"
#include "platform/linux/LinuxWmi.h"
#include "platform/linux/SysfsPower.h"

namespace plat {
namespace {

struct LinuxUsbBackend {
    linuxusb::SysfsPower power;
    linuxusb::LibusbBus bus;
    linuxusb::LinuxDeviceTree tree{bus, power};
    linuxusb::LinuxDeviceIo io{bus};
    linuxusb::LinuxWmi wmi{bus, power};
    linuxusb::LinuxServiceManager services;
    linuxusb::LinuxRegistry registry;
    linuxusb::LinuxNamedObjects objects;
    linuxusb::LinuxFileSystem files;
    linuxusb::LinuxProcessInfo process;
};

LinuxUsbBackend& Backend() {
    static LinuxUsbBackend backend;
    return backend;
}

}  // namespace

IDeviceTree& RealDeviceTree() { return Backend().tree; }
IDeviceIo& RealDeviceIo() { return Backend().io; }
IServiceManager& RealServiceManager() { return Backend().services; }
IRegistry& RealRegistry() { return Backend().registry; }
INamedObjects& RealNamedObjects() { return Backend().objects; }
IWmi& RealWmi() { return Backend().wmi; }
IProcessInfo& RealProcessInfo() { return Backend().process; }
IFileSystem& RealFileSystem() { return Backend().files; }

}  // namespace plat
