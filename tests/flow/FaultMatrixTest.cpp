// Every fault kind at every request of a full update: a failed update never reports success,
// and the hub stays recoverable: a second update succeeds (after a power cycle where the fault
// took the hub off the bus for good) and the hub then runs the new firmware. Each row's request
// must really reach the hub in the update, so a row sits on a hub that sends it: the self-check
// only on a dual-bank hub that offers it (a single-bank hub is checked in ROM code, which
// always reads back). The sweep of every occurrence on every hub kind is scripts/fault-sweep.sh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/hub/HubFault.h"
#include "sim/zorlet/ZorletSimInspect.h"
#include "tests/flow/SimPackage.h"

namespace {

struct FaultCase {
    std::string fault;  // REQUEST:N:KIND
    bool selfCheck;
    bool dualBank;
};

std::vector<FaultCase> AllCases() {
    struct Request {
        const char* name;
        std::vector<int> occurrences;
        std::vector<const char*> extraKinds;  // besides stall, timeout and drop
        bool selfCheck = false;
        bool dualBank = false;
    };
    const std::vector<Request> requests = {
        {"SetVdCmd", {1, 2, 3}, {}},
        {"GetStatus", {1, 2, 3}, {}},
        {"FWReset", {1}, {"stay", "lost"}},
        {"ReadReg", {1}, {}},
        {"WriteReg", {1, 2}, {}},
        {"EraseFlash", {1}, {}},
        {"WriteFlash", {1, 8, 16}, {"flip"}},
        {"ReadFlash", {1, 16}, {}},
        {"VerifyFlash", {1}, {}, true, true},
        {"Reset2Flash", {1}, {"stay", "lost"}},
    };
    std::vector<FaultCase> cases;
    for (const Request& r : requests) {
        std::vector<const char*> kinds = {"stall", "timeout", "drop"};
        kinds.insert(kinds.end(), r.extraKinds.begin(), r.extraKinds.end());
        for (int n : r.occurrences)
            for (const char* kind : kinds)
                cases.push_back({std::string(r.name) + ":" + std::to_string(n) + ":" + kind, r.selfCheck, r.dualBank});
    }
    return cases;
}

bool ReadVersion(SimPackage& pkg, int& major, int& minor) {
    VqFwInfo info = PluginHost::NewInfo();
    bool ok = pkg.Host().GetVersionFromDevice(info);
    major = info.nVersion[0];
    minor = info.nVersion[1];
    return ok;
}

// How many requests of `name` reached the hub of the loaded module so far.
uint32_t Reached(SimPackage& pkg, const std::string& name) {
    ZorletSimInspection seen{};
    uint32_t count = 0;
    size_t n = 0;
    const char* const* names = sim::HubRequestNames(n);
    if (pkg.Inspect(seen)) {
        for (size_t i = 0; i < n; ++i)
            if (name == names[i]) count = seen.anRequests[i];
    }
    return count;
}

TEST(FaultMatrixTest, NoFaultEndsInAFalseSuccessOrADeadHub) {
    for (const FaultCase& c : AllCases()) {
        SCOPED_TRACE(c.fault);
        const std::string scene = "Version=0102\r\nSelfCheck=" + std::string(c.selfCheck ? "1" : "0") +
                                  "\r\nDualBank=" + (c.dualBank ? "1" : "0") + "\r\nState=hub.state\r\n";
        SimPackage pkg("", scene + "Fault=" + c.fault + "\r\n");
        ASSERT_TRUE(pkg.Start());
        VqFwInfo info = PluginHost::NewInfo();
        std::vector<int> percents;
        const bool first = pkg.Update(info, percents);
        sim::HubFault fault;
        ASSERT_TRUE(sim::ParseHubFault(c.fault, fault));
        EXPECT_GE(Reached(pkg, fault.request), fault.occurrence) << "the fault never fired";
        int major = 0, minor = 0;
        if (first) {
            // A reported success must be real.
            ASSERT_TRUE(ReadVersion(pkg, major, minor));
            EXPECT_EQ(major * 100 + minor, 110);
            EXPECT_EQ(percents.back(), 100);
            pkg.Stop();
            continue;
        }
        // Either the flow failed (progress back to 0), or it ran through and the read-back of
        // the new version failed.
        const std::u16string message = info.szMessage;
        EXPECT_TRUE((percents.back() == 0 && message == u"Update Dev Fail") || message == u"Read Dev Version Fail")
            << percents.back();
        if (c.fault.find(":lost") != std::string::npos) {
            // The hub went away for good: the user power-cycles the monitor and runs again
            // (the hub keeps its flash in the state file; the fault does not come back).
            pkg.Stop();
            pkg.Rewrite("hubsim.ini", scene);
            ASSERT_TRUE(pkg.Start());
        }
        info = PluginHost::NewInfo();
        percents.clear();
        EXPECT_TRUE(pkg.Update(info, percents)) << pkg.Log().substr(pkg.Log().size() > 6000 ? pkg.Log().size() - 6000 : 0);
        EXPECT_EQ(info.nVersion[0] * 100 + info.nVersion[1], 110);
        ASSERT_TRUE(ReadVersion(pkg, major, minor));
        EXPECT_EQ(major * 100 + minor, 110);
        pkg.Stop();
    }
}

}  // namespace
