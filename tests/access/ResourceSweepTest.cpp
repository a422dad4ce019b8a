// What a device operation leaves behind, swept over every call it makes to the machine: the
// operation runs once cleanly to count its calls at each failure point of the simulated
// machine, then once more for every single call, with that call failing. After each run
// nothing of the hub may stay open (interface files, proxy handles, the driver's control
// device, service-manager and named-object handles), its power-saving permission must be as
// it was found, the mutex free, and the driver's service and file either gone or removed by
// the next clean operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/Msg.h"
#include "plugin/access/PropertyEx.h"
#include "plugin/access/ProxyDriver.h"
#include "plugin/discovery/HubFind.h"
#include "plugin/engine/HubDev.h"
#include "plugin/engine/HubProtocol.h"
#include "plugin/engine/RequestCMD.h"
#include "plugin/engine/UniversalFlow.h"
#include "sim/hub/FirmwareImage.h"
#include "sim/machine/SimMachine.h"

namespace accesstest {
namespace {

const std::u16string kDriverFile = u"C:\\Windows\\System32\\drivers\\VxsUpx.sys";
constexpr uint16_t kNewVersion = 0x0110;

// The device operations of the plug-in, with their working objects made and destroyed in
// the order the entry points use.
enum class Operation {
    ReadVersion,  // wait for the hub, read its version, dummy removal
    RomProbe,     // wait for the hub and read its status; the objects then go without a removal
    Update,       // a whole update: the hub resets into ROM code and back, leaving the bus twice
};

const char* Name(Operation op) {
    switch (op) {
        case Operation::ReadVersion: return "ReadVersion";
        case Operation::RomProbe: return "RomProbe";
        case Operation::Update: return "Update";
    }
    return "?";
}

struct SceneOptions {
    bool powerSavingOn = true;
    bool elevated = true;
    int handshakeStalls = 0;  // the hub refuses its first N vendor-mode requests
    bool romPid = false;      // its ROM code enumerates with a product ID of its own
};

class Scene {
public:
    explicit Scene(const SceneOptions& options) {
        sim::SimMachineConfig config;
        config.elevated = options.elevated;
        sim::SimHubSpec spec;
        spec.ports = {3};
        spec.config.suspendEnabled = options.powerSavingOn;
        if (options.romPid) spec.config.romPid = static_cast<uint16_t>(spec.config.pid + 1);
        for (int i = 1; i <= options.handshakeStalls; ++i)
            spec.config.faults.push_back({"SetVdCmd", static_cast<uint32_t>(i), sim::HubFaultKind::Stall});
        config.hubs.push_back(spec);
        machine = std::make_unique<sim::SimMachine>(config);
        machine->Install();
        driver = std::make_unique<CProxyDriver>(DriverImage{image.data(), static_cast<uint32_t>(image.size())});
    }

    // One device operation, as InitDevFlow ... UnInitClearUp runs it. True when it got its
    // answer from the hub.
    bool Run(Operation op) {
        auto property = std::make_unique<CPropertyEx>(*driver);
        CRequestCMD::GetInstance()->SetPropertyEx(property.get());
        property->InitProxyDriver();
        bool ok = false;
        {
            const sim::HubConfig& hub = machine->Hub(0).Config();
            auto dev = std::make_unique<CHubDev>();
            dev->AddVidPid(hub.pid, hub.vid);
            if (hub.romPid != 0) dev->AddVidPid(hub.romPid, hub.vid);  // the second ID pair of the settings
            auto finder = std::make_unique<CHubFind>();
            finder->AddDev(dev.get());
            CUniversalFlow flow(finder.get(), dev.get());
            if (op == Operation::ReadVersion) {
                uint16_t version = 0;
                ok = flow.DevReadVersion(&version) && version == hub.version;
            } else if (op == Operation::Update) {
                dev->SetFwBuf(sim::MakeFirmwareImage(kNewVersion));
                ok = flow.DevUpdate();
            } else if (finder->WaitDevConnect(dev.get(), 10)) {
                HubStatus status;
                ok = CRequestCMD::GetInstance()->VqHub_GetStatus(&status) == 0;
            }
            dev.reset();
            finder.reset();
        }
        property->VH_UnInitProxyDriver();
        CRequestCMD::GetInstance()->SetPropertyEx(nullptr);
        property.reset();
        return ok;
    }

    // What the machine holds that a finished operation must have let go of; empty when all
    // is clean.
    std::string Leftovers(bool powerFound) {
        std::ostringstream out;
        if (size_t n = machine->DeviceIo().OpenInterfaceFiles()) out << n << " interface file(s) open; ";
        if (size_t n = machine->Driver().ProxyHandles()) out << n << " proxy handle(s); ";
        if (int n = machine->Driver().Opens()) out << n << " control device open(s); ";
        if (size_t n = machine->Services().OpenHandles()) out << n << " service-manager handle(s); ";
        if (size_t n = machine->Objects().OpenHandles()) out << n << " named-object handle(s); ";
        if (machine->Objects().MutexOwners(proxy::kMutexName) != 0) out << "mutex owned; ";
        if (machine->Hub(0).PowerSavingEnabled() != powerFound) out << "power saving changed; ";
        return out.str();
    }
    bool DriverInstalled() {
        return machine->Services().ServiceExists(u"VxsUpx") || machine->Files().Exists(kDriverFile);
    }

    std::vector<uint8_t> image = sim::SimMachine::ProxyDriverImage();
    std::unique_ptr<sim::SimMachine> machine;
    std::unique_ptr<CProxyDriver> driver;
};

class ResourceSweep : public ::testing::Test {
protected:
    ResourceSweep() { CMsg::GetInstance()->RemoveAllResponders(); }

    // Runs `op` once per call it makes, failing that call; returns the number of runs and
    // adds a line to `violations` for each run that left something behind.
    // `skip`: points left out (the hub's own requests, swept with the hub's faults elsewhere).
    int Sweep(Operation op, const SceneOptions& options, std::vector<std::string>& violations,
              const std::vector<sim::FaultPoint>& skip = {}) {
        std::vector<uint32_t> calls(sim::kFaultPointCount, 0);
        {
            Scene clean(options);
            clean.machine->Faults().Reset();
            EXPECT_TRUE(clean.Run(op)) << Name(op) << " fails without a fault";
            for (int p = 0; p < sim::kFaultPointCount; ++p)
                calls[static_cast<size_t>(p)] = clean.machine->Faults().Calls(static_cast<sim::FaultPoint>(p));
            EXPECT_EQ(clean.Leftovers(options.powerSavingOn), "");
            EXPECT_FALSE(clean.DriverInstalled());
        }
        int runs = 0;
        for (int p = 0; p < sim::kFaultPointCount; ++p) {
            const auto point = static_cast<sim::FaultPoint>(p);
            if (std::find(skip.begin(), skip.end(), point) != skip.end()) continue;
            for (uint32_t n = 1; n <= calls[static_cast<size_t>(p)]; ++n, ++runs) {
                Scene scene(options);
                scene.machine->Faults().Arm(point, n);
                scene.Run(op);
                scene.machine->Faults().Disarm();
                std::string where = std::string(Name(op)) + ", " + sim::FaultPointName(point) + " call " +
                                    std::to_string(n) + ": ";
                std::string left = scene.Leftovers(options.powerSavingOn);
                if (!left.empty()) violations.push_back(where + left);
                // A driver left installed (its removal was the call that failed) goes with the
                // next operation's unload.
                if (scene.DriverInstalled()) {
                    scene.Run(op);
                    if (scene.DriverInstalled()) violations.push_back(where + "driver service or file left for good");
                }
            }
        }
        return runs;
    }
};

TEST_F(ResourceSweep, EveryFailedCallOfAnOperationLeavesNothingOpenOrSwitchedOff) {
    struct Case {
        Operation op;
        bool powerSavingOn;
    };
    for (const Case& c : {Case{Operation::ReadVersion, true}, Case{Operation::ReadVersion, false},
                          Case{Operation::RomProbe, true}}) {
        SCOPED_TRACE(std::string(Name(c.op)) + (c.powerSavingOn ? ", power saving on" : ", power saving off"));
        std::vector<std::string> violations;
        SceneOptions options;
        options.powerSavingOn = c.powerSavingOn;
        const int runs = Sweep(c.op, options, violations);
        EXPECT_GT(runs, 50) << "every seam call of the operation is a failure point";
        std::string all;
        for (const std::string& v : violations) all += v + "\n";
        EXPECT_TRUE(violations.empty()) << violations.size() << " of " << runs << " runs:\n" << all;
    }
}

// A whole update crosses two resets, where the hub leaves the bus with power saving off and
// comes back (as another device instance when its ROM code has a product ID of its own): each
// failed call of the machine (but the transfers to the hub) still ends with nothing open and
// the setting as it was found.
TEST_F(ResourceSweep, EveryFailedCallOfAnUpdateLeavesNothingOpenOrSwitchedOff) {
    for (bool romPid : {false, true}) {
        SCOPED_TRACE(romPid ? "ROM code with a product ID of its own" : "one product ID");
        SceneOptions options;
        options.romPid = romPid;
        std::vector<std::string> violations;
        const int runs = Sweep(Operation::Update, options, violations, {sim::FaultPoint::IoProxySend});
        EXPECT_GT(runs, 100);
        std::string all;
        for (const std::string& v : violations) all += v + "\n";
        EXPECT_TRUE(violations.empty()) << violations.size() << " of " << runs << " runs:\n" << all;
    }
}

// The hub never answers the vendor-mode handshake after its open: it is closed and its
// power saving switched on again by the end of the operation, and the next operation of the
// same process opens it (no sharing violation) once it answers.
TEST_F(ResourceSweep, AHubThatNeverAnswersTheHandshakeIsReleased) {
    SceneOptions options;
    options.handshakeStalls = 60;
    Scene scene(options);
    EXPECT_FALSE(scene.Run(Operation::RomProbe));
    EXPECT_EQ(scene.Leftovers(true), "");
    EXPECT_FALSE(scene.DriverInstalled());
    EXPECT_TRUE(scene.Run(Operation::ReadVersion)) << "the hub answers again: the next operation reaches it";
    EXPECT_EQ(scene.Leftovers(true), "");
}

// Without the driver (its start refused, or a process without elevation, which may not open
// it) an open fails before it touches the hub's power setting; the hub service is not asked.
TEST_F(ResourceSweep, WithoutTheDriverAnOpenLeavesPowerSavingAlone) {
    for (bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "start refused" : "not elevated");
        SceneOptions options;
        options.elevated = elevated;
        Scene scene(options);
        auto property = std::make_unique<CPropertyEx>(*scene.driver);
        scene.machine->Faults().Arm(sim::FaultPoint::ScmStart, 1);
        EXPECT_EQ(property->InitProxyDriver(), 0u);
        int old = 0;
        EXPECT_EQ(property->Vq_OpenDeviceByDevInst(scene.machine->HubDevInst(0), &old), 3u);
        EXPECT_EQ(scene.machine->Wmi().Puts(), 0);
        EXPECT_TRUE(scene.machine->HubService().Requests().empty());
        property->VH_UnInitProxyDriver();
        property.reset();
        EXPECT_EQ(scene.Leftovers(true), "");
        EXPECT_FALSE(scene.DriverInstalled());
    }
}

// Each way an open fails after power saving was switched off gives the hub its setting back
// at once, and leaves nothing open.
TEST_F(ResourceSweep, AFailedOpenSwitchesPowerSavingBackOn) {
    struct Case {
        const char* what;
        sim::FaultPoint point;
        uint32_t occurrence;  // of the point's calls from the open on (the switch-off reads the ID once)
    };
    for (const Case& c : {Case{"instance ID unreadable", sim::FaultPoint::TreeDeviceId, 2},
                          Case{"device set refused", sim::FaultPoint::TreeDevsById, 1},
                          Case{"interface open refused", sim::FaultPoint::IoOpenInterface, 1},
                          Case{"proxy open refused", sim::FaultPoint::IoProxyOpen, 1}}) {
        SCOPED_TRACE(c.what);
        Scene scene({});
        auto property = std::make_unique<CPropertyEx>(*scene.driver);
        ASSERT_NE(property->InitProxyDriver(), 0u);
        scene.machine->Faults().Arm(c.point, c.occurrence);
        int old = 0;
        const uint32_t setsBefore = scene.machine->Faults().Calls(sim::FaultPoint::TreeDevsById);
        EXPECT_NE(property->Vq_OpenDeviceByDevInst(scene.machine->HubDevInst(0), &old), 0u);
        if (c.point == sim::FaultPoint::TreeDeviceId) {
            EXPECT_EQ(scene.machine->Faults().Calls(sim::FaultPoint::TreeDevsById), setsBefore)
                << "no device set is built for an ID that was not read";
        }
        EXPECT_EQ(old, -1) << "it was found on";
        EXPECT_TRUE(scene.machine->Hub(0).PowerSavingEnabled());
        EXPECT_TRUE(property->PowerSavingToRestore().empty());
        EXPECT_EQ(scene.machine->DeviceIo().OpenInterfaceFiles(), 0u);
        EXPECT_EQ(scene.machine->Driver().ProxyHandles(), 0u);
        property->VH_UnInitProxyDriver();
        property.reset();
        EXPECT_EQ(scene.Leftovers(true), "");
        EXPECT_FALSE(scene.DriverInstalled());
    }
}

}  // namespace
}  // namespace accesstest
