#pragma once
// WMI on the simulated machine: the namespace "ROOT\WMI" with one MSPower_DeviceEnable
// instance per power-managed device (InstanceName = device instance ID + "_0", Enable = its
// power-saving permission). Queries are WQL of the one form the power switch uses,
//   SELECT * FROM MSPower_DeviceEnable WHERE InstanceName LIKE "<pattern>"
// with WQL string escapes (a backslash is written doubled) and LIKE patterns (% any run,
// _ any one character, [..] a set or range, [^..] its complement), compared case-insensitively.
// Writing an instance back needs an elevated process.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Wmi.h"

namespace sim {

class SimProcess;

// One power-managed device.
struct SimPowerDevice {
    std::u16string instanceId;
    std::function<bool()> enabled;
    std::function<void(bool)> setEnabled;
};

class SimWmi final : public plat::IWmi {
public:
    using DeviceSource = std::function<std::vector<SimPowerDevice>()>;

    SimWmi(const SimProcess& process, DeviceSource devices);

    // Test knobs: make a step fail with `hr` (0: succeed).
    int32_t failConnect = 0;
    int32_t failQuery = 0;
    int32_t failPut = 0;

    // Inspection.
    const std::vector<std::u16string>& Queries() const { return m_queries; }
    int Puts() const { return m_puts; }
    int ComDepth() const { return m_comDepth; }

    // plat::IWmi
    int32_t ComInitialize() override;
    void ComUninitialize() override;
    int32_t InitializeSecurity() override;
    int32_t CreateLocator(std::unique_ptr<plat::IWmiLocator>& locator) override;

    // Runs a query over the present devices: S_OK and the matches, or an error HRESULT.
    int32_t Run(const std::u16string& wql, std::vector<SimPowerDevice>& matches);
    // Called by an enumerator for every write-back.
    int32_t Put(const SimPowerDevice& device, bool enable);

    // The LIKE comparison on its own.
    static bool Like(const std::u16string& text, const std::u16string& pattern);
    // Reads a WQL string literal at `at` (quoted with " or '): false on a bad escape or a
    // missing closing quote. `at` ends after the closing quote.
    static bool ParseString(const std::u16string& text, size_t& at, std::u16string& value);

private:
    const SimProcess& m_process;
    DeviceSource m_devices;
    int m_comDepth = 0;
    bool m_securitySet = false;
    int m_puts = 0;
    std::vector<std::u16string> m_queries;
};

}  // namespace sim
