#pragma once
// The access layer's world for its tests: a simulated machine (installed as every seam of the
// module) with one hub at root port 3, a proxy driver context carrying a synthetic driver
// image, an access object over it, and a responder that captures the message hub.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Msg.h"
#include "plugin/access/PropertyEx.h"
#include "plugin/access/ProxyDriver.h"
#include "sim/machine/SimMachine.h"
#include "tests/support/CaptureResponder.h"

namespace accesstest {

inline const std::u16string kTarget = u"C:\\Windows\\System32\\drivers\\VxsUpx.sys";
inline const std::u16string kStaged = u"C:\\Users\\User\\AppData\\Local\\Temp\\VxsUpx_n.sys";
inline const std::u16string kScratch = u"C:\\Users\\User\\AppData\\Local\\Temp\\VxsUpx_s.sys";
inline const std::u16string kOverride = u"C:\\VxsUpx.sys";
inline const std::u16string kServiceKey = u"System\\CurrentControlSet\\SERVICES\\VxsUpx";

class AccessScene : public ::testing::Test {
protected:
    AccessScene() { Build(OneHub()); }
    ~AccessScene() override {
        CMsg::GetInstance()->RemoveAllResponders();
        property.reset();
        machine.reset();
    }

    // One flash-firmware hub at root port 3 whose power saving is on.
    static sim::SimMachineConfig OneHub() {
        sim::SimMachineConfig config;
        sim::SimHubSpec spec;
        spec.ports = {3};
        config.hubs.push_back(spec);
        return config;
    }

    // Replaces the machine by one built from `config`, with a fresh driver context and access
    // object.
    void Build(const sim::SimMachineConfig& config) {
        CMsg::GetInstance()->RemoveAllResponders();
        property.reset();
        machine.reset();
        machine = std::make_unique<sim::SimMachine>(config);
        machine->Install();
        driver = std::make_unique<CProxyDriver>(Image());
        property = std::make_unique<CPropertyEx>(*driver);
        log = CaptureResponder();
        CMsg::GetInstance()->AddResponder(&log);
    }

    DriverImage Image() const { return {image.data(), static_cast<uint32_t>(image.size())}; }
    sim::EmulatedHub& Hub() { return machine->Hub(0); }
    DEVINST HubNode() { return machine->HubDevInst(0); }
    uint32_t RefCount() {
        uint32_t value = 0xDEAD;
        machine->Registry().GetDword(kServiceKey, u"RefCount", value);
        return value;
    }
    bool Logged(const std::string& place, const std::string& text) const { return log.Has(place, text); }
    int CountLogged(const std::string& place, const std::string& text) const {
        int n = 0;
        for (const std::string& body : log.Bodies()) n += body == "In " + place + ", " + text;
        return n;
    }

    std::vector<uint8_t> image = sim::SimMachine::ProxyDriverImage();
    std::unique_ptr<sim::SimMachine> machine;
    std::unique_ptr<CProxyDriver> driver;
    std::unique_ptr<CPropertyEx> property;
    CaptureResponder log;
};

}  // namespace accesstest
