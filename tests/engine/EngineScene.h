#pragma once
// A hub device's world for the engine tests: an emulated hub on a virtual clock (installed as
// the module's clock), an access object that hands requests straight to the hub, registered
// with CRequestCMD, and a responder that captures the message hub's output.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Msg.h"
#include "platform/Clock.h"
#include "plugin/engine/RequestCMD.h"
#include "sim/hub/EmulatedHub.h"
#include "tests/support/CaptureResponder.h"
#include "tests/support/HubProperty.h"

class EngineScene : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetClock(&clock);
        CMsg::GetInstance()->AddResponder(&log);
    }
    void TearDown() override {
        CRequestCMD::GetInstance()->SetPropertyEx(nullptr);
        CMsg::GetInstance()->RemoveAllResponders();
        plat::SetClock(nullptr);
    }

    // A hub running flash firmware with a factory image of version 0x0100.
    static sim::HubConfig FlashHub() {
        sim::HubConfig config;
        config.suspendEnabled = false;
        return config;
    }
    // A hub with blank flash, running ROM code.
    static sim::HubConfig BlankRomHub() {
        sim::HubConfig config = FlashHub();
        config.version = 0;
        config.romCode = true;
        return config;
    }

    // Puts `config`'s hub on the bus and makes it the open device.
    void StartHub(const sim::HubConfig& config) {
        CRequestCMD::GetInstance()->SetPropertyEx(nullptr);
        property.reset();
        hub = std::make_unique<sim::EmulatedHub>(clock, config);
        property = std::make_unique<HubProperty>(*hub);
        CRequestCMD::GetInstance()->SetPropertyEx(property.get());
    }

    // Forgets what was sent and logged so far.
    void ClearRecords() {
        hub->ClearRequests();
        property->sent.clear();
        log = CaptureResponder();
    }

    // Names of the requests that reached the hub since the last ClearRecords.
    std::vector<std::string> RequestNames() {
        std::vector<std::string> names;
        for (const sim::HubRequestRecord& r : hub->Requests()) names.push_back(r.name);
        return names;
    }

    // The level of the captured line "In <place>, <text>", or -1 when there is none.
    int LevelOf(const std::string& place, const std::string& text) const {
        std::vector<std::string> bodies = log.Bodies();
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i] == "In " + place + ", " + text) return log.messages[i].level;
        return -1;
    }

    sim::VirtualClock clock;
    std::unique_ptr<sim::EmulatedHub> hub;
    std::unique_ptr<HubProperty> property;
    CaptureResponder log;
};
