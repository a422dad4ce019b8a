/*
 * Serves the one WMI power query from sysfs. CreateLocator gives a locator, and its ConnectServer
 * accepts only ROOT\WMI and yields services. ExecQuery parses the query, walks the current USB
 * node table and builds an enumerator over a snapshot of the matching devices that are present.
 * The enumerator yields those objects in order through Next, and PutEnable writes power/control of
 * the object Next returned last, so Next must come first. Every layer holds references to the bus
 * and SysfsPower given to LinuxWmi, so those must outlive the locators, services and enumerators
 * made from them.
 */
#include "platform/linux/LinuxWmi.h"

#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Handle.h"
#include "platform/linux/AccessHint.h"
#include "platform/linux/PowerQuery.h"

namespace plat::linuxusb {
namespace {

// ConnectServer returns this for any namespace other than ROOT\WMI; the cast keeps the HRESULT bit
// pattern in a signed 32-bit value.
constexpr int32_t kWbemInvalidNamespace = static_cast<int32_t>(0x8004100E);

// One instance: the device behind it and its name.
struct PowerObject {
    // The node is kept so PutEnable can find the sysfs folder of the device and pass its vendor
    // and product IDs to the access hint.
    UsbNode node;
    WmiPowerEnable value;
};

class PowerEnumerator final : public IWmiEnumerator {
public:
    PowerEnumerator(std::vector<PowerObject> objects, const SysfsPower& power)
        : m_objects(std::move(objects)), m_power(power) {}

    // Hands out each snapshot object once, in table order, and returns kFalse after the last one.
    int32_t Next(WmiPowerEnable& object) override {
        if (m_next >= m_objects.size()) return hr::kFalse;
        object = m_objects[m_next++].value;
        return hr::kOk;
    }

    int32_t PutEnable(bool enable) override {
        if (m_next == 0) return hr::kFail;  // no object read yet
        // PutEnable always acts on the object the latest Next returned, which sits one place
        // before m_next.
        const UsbNode& node = m_objects[m_next - 1].node;
        const std::string name = KernelName(node);
        const std::string wanted = enable ? SysfsPower::kAuto : SysfsPower::kOn;
        std::string current;
        if (uint32_t error = m_power.ReadControl(name, current)) {
            // A read error other than a missing file fails outright; a missing control file is
            // told apart by whether the device folder still exists.
            if (error != err::kFileNotFound) return hr::kFail;
            if (!m_power.HasDevice(name)) return hr::kWbemNotFound;  // the device has gone
            return enable ? hr::kWbemNotFound : hr::kOk;  // no runtime power management: never suspends
        }
        // Skipping an unchanged value lets a process without write permission succeed when the
        // wanted value is already set.
        if (current == wanted) return hr::kOk;
        switch (m_power.WriteControl(name, wanted)) {
            case 0: return hr::kOk;
            case err::kAccessDenied:
                // A denied write is logged with a hint built from the control path and the device
                // IDs, then reported as kWbemAccessDenied.
                Diagnose(3, "LinuxWmi::PutEnable", "%s",
                         PowerAccessHint(m_power.ControlPath(name), node.vendorId, node.productId).c_str());
                return hr::kWbemAccessDenied;
            // The control file was readable a moment ago but is gone now, as when the device is
            // unplugged in between.
            case err::kFileNotFound: return hr::kWbemNotFound;
            default: return hr::kFail;
        }
    }

private:
    std::vector<PowerObject> m_objects;
    const SysfsPower& m_power;
    size_t m_next = 0;
};

class PowerServices final : public IWmiServices {
public:
    PowerServices(IUsbBus& bus, const SysfsPower& power) : m_bus(bus), m_power(power) {}

    int32_t SetProxyBlanket() override { return hr::kOk; }

    int32_t ExecQuery(const std::u16string& wql, std::unique_ptr<IWmiEnumerator>& enumerator) override {
        enumerator.reset();
        std::u16string pattern;
        if (!ParsePowerQuery(wql, pattern)) return hr::kWbemInvalidQuery;
        std::vector<PowerObject> objects;
        for (const UsbNode& node : m_bus.Table().Nodes()) {
            // Host controllers have an empty kernel name, so they never become instances.
            if (node.kind == UsbNode::Kind::HostController) continue;
            // For example, a device on port chain 1-3.2 with IDs 1234:5678 is named
            // "USB\VID_1234&PID_5678\1-3.2&0_0".
            const std::u16string name = InstanceId(node) + u"_0";
            if (!LikeMatch(pattern, name) || !m_power.HasDevice(KernelName(node))) continue;
            std::string control;
            // Enable is true only when the control file reads "auto"; a read error or "on" gives
            // false.
            const bool mayPowerOff = m_power.ReadControl(KernelName(node), control) == 0 && control == SysfsPower::kAuto;
            objects.push_back({node, {name, mayPowerOff}});
        }
        // The enumerator is made even when nothing matches, so an empty result is kOk and the
        // first Next returns kFalse.
        enumerator = std::make_unique<PowerEnumerator>(std::move(objects), m_power);
        return hr::kOk;
    }

private:
    IUsbBus& m_bus;
    const SysfsPower& m_power;
};

class PowerLocator final : public IWmiLocator {
public:
    PowerLocator(IUsbBus& bus, const SysfsPower& power) : m_bus(bus), m_power(power) {}

    int32_t ConnectServer(const std::u16string& ns, std::unique_ptr<IWmiServices>& services) override {
        services.reset();
        // The comparison is exact, including case.
        if (ns != u"ROOT\\WMI") return kWbemInvalidNamespace;
        services = std::make_unique<PowerServices>(m_bus, m_power);
        return hr::kOk;
    }

private:
    IUsbBus& m_bus;
    const SysfsPower& m_power;
};

}  // namespace

int32_t LinuxWmi::CreateLocator(std::unique_ptr<IWmiLocator>& locator) {
    // Each call makes a new locator on the same bus and SysfsPower.
    locator = std::make_unique<PowerLocator>(m_bus, m_power);
    return hr::kOk;
}

}  // namespace plat::linuxusb
