// The device tree of a platform without a configuration manager: it finds nothing. Every
// enumeration is a valid, empty set; every device instance is unknown.
#include "platform/DeviceTree.h"

namespace plat {
namespace {

class NullDeviceTree final : public IDeviceTree {
public:
    DeviceSet GetClassDevs(const Guid&) override { return {true, 0, {}}; }
    DeviceSet GetDevsById(const std::u16string&) override { return {true, 0, {}}; }
    uint32_t EnumInterface(DEVINST, const Guid&, uint32_t) override { return kErrorNoMoreItems; }
    uint32_t GetInterfacePath(DEVINST, const Guid&, uint32_t, std::u16string& path, uint32_t& detailSize) override {
        path.clear();
        detailSize = 0;
        return kErrorNoMoreItems;
    }
    uint32_t GetLocationInformation(DEVINST, std::u16string& text) override {
        text.clear();
        return kErrorInvalidData;
    }
    uint32_t ChangeState(DEVINST, bool, bool& atParams) override {
        atParams = true;
        return kErrorNoMoreItems;
    }
    uint32_t CmGetDeviceId(DEVINST, std::u16string& id, uint32_t) override {
        id.clear();
        return kCrNoSuchDevnode;
    }
    uint32_t CmGetParent(DEVINST, DEVINST& out) override { return None(out); }
    uint32_t CmGetChild(DEVINST, DEVINST& out) override { return None(out); }
    uint32_t CmGetSibling(DEVINST, DEVINST& out) override { return None(out); }
    uint32_t CmGetNodeStatus(DEVINST, uint32_t& status, uint32_t& problem) override {
        status = problem = 0;
        return kCrNoSuchDevnode;
    }
    uint32_t CmGetProperty(DEVINST, const DevPropKey&, uint32_t& type, uint8_t*, uint32_t& size) override {
        type = 0;
        size = 0;
        return kCrNoSuchDevnode;
    }

private:
    static uint32_t None(DEVINST& out) {
        out = 0;
        return kCrNoSuchDevnode;
    }
};

}  // namespace

IDeviceTree& RealDeviceTree() {
    static NullDeviceTree tree;
    return tree;
}

}  // namespace plat
