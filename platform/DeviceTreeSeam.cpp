// Selection of the installed device tree: an installed simulation wins over the real one.
#include "platform/DeviceTree.h"

namespace plat {
namespace {
IDeviceTree* g_deviceTree = nullptr;
}  // namespace

IDeviceTree& DeviceTree() { return g_deviceTree ? *g_deviceTree : RealDeviceTree(); }
void SetDeviceTree(IDeviceTree* tree) { g_deviceTree = tree; }

}  // namespace plat
