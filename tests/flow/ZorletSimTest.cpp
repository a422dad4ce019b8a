// The simulated plug-in driven through its five C functions, as the installer drives it.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/zorlet/ZorletSimInspect.h"
#include "tests/flow/SimPackage.h"

namespace {

std::u16string Message(const VqFwInfo& info) { return info.szMessage; }

TEST(ZorletSimTest, UpdatesTheHubAndLogsEveryStepInOrder) {
    SimPackage pkg("", "Version=0102\r\n", 0x0110, 0x10000);
    ASSERT_TRUE(pkg.Start());
    VqFwInfo info = PluginHost::NewInfo();
    ASSERT_TRUE(pkg.Host().GetVersionFromFwBin(info));
    EXPECT_EQ(info.nVersion[0], 1);
    EXPECT_EQ(info.nVersion[1], 10);
    info = PluginHost::NewInfo();
    ASSERT_TRUE(pkg.Host().GetVersionFromDevice(info));
    EXPECT_EQ(info.nVersion[0], 1);
    EXPECT_EQ(info.nVersion[1], 2);

    info = PluginHost::NewInfo();
    std::vector<int> percents;
    ASSERT_TRUE(pkg.Update(info, percents));
    EXPECT_EQ(info.nVersion[0], 1);
    EXPECT_EQ(info.nVersion[1], 10);
    EXPECT_EQ(Message(info), u"host text");
    ASSERT_GE(percents.size(), 8u);
    EXPECT_EQ(std::vector<int>(percents.begin(), percents.begin() + 4), (std::vector<int>{0, 10, 20, 30}));
    EXPECT_EQ(std::vector<int>(percents.end() - 3, percents.end()), (std::vector<int>{70, 90, 100}));
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    std::string missing;
    EXPECT_TRUE(InOrder(pkg.Log(), {"In VQ_UpdateFW, ---> Enter", "In InitDevFlow, <--- Exit",
                                    "In CUniversalFlow::DevUpdate, reset to rom success",
                                    "In CUniversalFlow::DevUpdate, erase flash success",
                                    "In CUniversalFlow::DevUpdate, write flash success",
                                    "In CUniversalFlow::DevUpdate, check flash success",
                                    "In CUniversalFlow::DevUpdate, reset to flash success",
                                    "In CUniversalFlow::DevUpdate, uninit dev success",
                                    "In CUniversalFlow::DevUpdate, Update Fw Success!spend time is",
                                    "In VQ_UpdateFW, Update Success", "In VQ_UpdateFW, <--- Exit,Success",
                                    "In UnInitClearUp, <--- Exit"},
                        &missing))
        << missing;

    // The hub now runs the new firmware: a new read says so.
    info = PluginHost::NewInfo();
    ASSERT_TRUE(pkg.Host().GetVersionFromDevice(info));
    EXPECT_EQ(info.nVersion[1], 10);
    pkg.Stop();
}

TEST(ZorletSimTest, AnImageThatCannotBeUpdatedNeverReachesTheHub) {
    // Too short to hold its version (12288 bytes), or empty: refused before a request is sent.
    for (uint32_t size : {12288u, 0u}) {
        SCOPED_TRACE(size);
        SimPackage pkg("", "Version=0102\r\n", 0x0110, size);
        ASSERT_TRUE(pkg.Start());
        VqFwInfo info = PluginHost::NewInfo();
        std::vector<int> percents;
        EXPECT_FALSE(pkg.Update(info, percents));
        EXPECT_EQ(Message(info), size == 0 ? u"host text" : u"Read Bin Version Fail");
        EXPECT_TRUE(percents.empty());
        const std::string log = pkg.Log();
        EXPECT_EQ(log.find("VqHub_SendVDCmd", log.find("In VQ_UpdateFW, ---> Enter")), std::string::npos);
        if (size != 0) {  // (an empty image fails every device operation at its start)
            // The hub runs what it ran.
            info = PluginHost::NewInfo();
            ASSERT_TRUE(pkg.Host().GetVersionFromDevice(info));
            EXPECT_EQ(info.nVersion[1], 2);
        }
        pkg.Stop();
    }
}

struct Scenario {
    const char* name;
    std::string config, hubsim;
    // What VQ_GetVersionFromDevice and VQ_UpdateFW answer.
    bool readOk;
    std::u16string readMessage;
    bool updateOk;
    std::u16string updateMessage;
    std::vector<std::string> logInOrder;
    std::vector<std::string> logAbsent;
    // What a version read after the update answers: the minor part of the running version,
    // or -1 for a hub left in ROM code ("Rom Code"); 0: not asked.
    int minorAfter = 0;
    // Whether the hub ends where the plug-in can reach it under its configured identities (and
    // so can have its power saving given back).
    bool reachable = true;
};

// Markers of the access layer's request lines: a flash write and the erase request.
const char* const kWriteRequest = "RequestType: 0x40, Request: 0xc8";
const char* const kEraseRequest = "RequestType: 0x40, Request: 0xe8";

TEST(ZorletSimTest, Scenarios) {
    const std::vector<Scenario> scenarios = {
        {"no hub", "HubPID=9999\r\n", "", false, u"Read Flash Version Fail", false, u"Update Dev Fail",
         {"In CheckIsRomCode, WaitDevConnect Fail", "In VQ_GetVersionFromDevice, Read Flash Version Fail",
          "In CUniversalFlow::DevUpdate, Update Fw Fail"},
         {"fail to"}},
        {"hub in ROM code", "", "RomCode=1\r\n", false, u"Rom Code", true, u"host text",
         {"In CheckIsRomCode, dev is rom code", "In VQ_GetVersionFromDevice, Current Dev is Rom Code,Return fail",
          "rom code support reset2Rom", "erase flash success", "In VQ_UpdateFW, Update Success"},
         {}},
        {"dual bank in flash", "", "DualBank=1\r\nSelfCheck=1\r\n", true, u"host text", true, u"host text",
         {"reset to rom success", "write flash success", "check flash success", "reset to flash success"},
         {"erase flash success"}},
        // Released by a dummy removal, the hub comes back still running its old firmware: a
        // single-bank flash is never written from its own firmware, and the hub keeps it.
        {"hub stays after the reset", "", "Fault=FWReset:1:stay\r\n", true, u"host text", false,
         u"Update Dev Fail",
         {"reset to rom success", "In CUSBDevFind::DummyRemove", "In IDevFinder::WaitDevConnect, wait dev connect return true",
          "In CUniversalFlow::DevUpdate, dev is not rom code after reset,flash not written", "Update Fw Fail"},
         {"erase flash success", kWriteRequest, kEraseRequest, "no flash erased"}, 2},
        // The reset is not taken and the status read after it comes back short: the missing
        // bytes must not read as ROM code, or the running firmware's flash would be erased.
        {"short status after a reset not taken", "", "Fault=FWReset:1:stay\r\nFault=GetStatus:6:short\r\n", true,
         u"host text", false, u"Update Dev Fail",
         {"reset to rom success", "VqHub_SendVDCmd -> short reply 10 of 20 bytes",
          "dev is not rom code after reset,flash not written", "Update Fw Fail"},
         {"erase flash success", kWriteRequest, kEraseRequest}, 2},
        // Power lost in the middle of the erase sequence: the hub starts again from its untouched
        // flash; the update waits for it, so the operation ends with the hub present.
        {"power lost before the erase", "", "Fault=WriteReg:1:drop\r\n", true, u"host text", false,
         u"Update Dev Fail", {"fail to erase flash", "Update Fw Fail"}, {kWriteRequest, "dev not found after fail"},
         2},
        // The status read after the reset fails: a hub in ROM code looks like flash firmware.
        // (The version read before the update reads the status three times.)
        {"status unreadable after the reset", "", "Fault=GetStatus:6:stall\r\n", true, u"host text", false,
         u"Update Dev Fail",
         {"dev is not rom code after reset,flash not written", "no flash erased,reset to flash", "Update Fw Fail"},
         {kWriteRequest, kEraseRequest}, 2},
        // A refused erase leaves the flash as it was: back to the old firmware.
        {"erase refused", "", "Fault=EraseFlash:1:stall\r\n", true, u"host text", false, u"Update Dev Fail",
         {"fail to erase flash", "no flash erased,reset to flash", "Update Fw Fail"}, {kWriteRequest}, 2},
        // Power lost while the new version is read back: no success is claimed, and the read
        // waits for the hub to start again (from its new firmware), so it ends present.
        // (Statuses: three for the read before, five for the update, then this read's first.)
        {"power lost in the read-back", "", "Fault=GetStatus:9:drop\r\n", true, u"host text", false,
         u"Read Dev Version Fail", {"Update Fw Success", "In CUniversalFlow::DevReadVersion, Read Version is Fail"},
         {"dev not found after fail"}, 10},
        // After an erase the hub stays in ROM code, ready for the next update.
        {"write fails after the erase", "", "Fault=WriteFlash:2:stall\r\n", true, u"host text", false,
         u"Update Dev Fail", {"erase flash success", "fail to write flash", "Update Fw Fail"},
         {"no flash erased", "Update Fw Success"}, -1},
        // A dual-bank hub that keeps running its old bank: no success is claimed.
        {"dual bank stays on its old bank", "", "DualBank=1\r\nSelfCheck=1\r\nFault=Reset2Flash:1:stay\r\n", true,
         u"host text", false, u"Update Dev Fail",
         {"reset to flash success", "dev version is 01.02,fw bin version is 01.10", "Update Fw Fail"},
         {"Update Fw Success"}, 2},
        {"check fails", "", "SelfCheck=0\r\nFault=WriteFlash:2:flip\r\n", true, u"host text", false,
         u"Update Dev Fail", {"write flash success", "fail to check flash", "Update Fw Fail"}, {}},
        {"HubVID 0", "HubVID=0\r\n", "", false, u"host text", false, u"host text",
         {"In InitDevFlow, HubVID & HubPID is Incorrect", "In VQ_GetVersionFromDevice, InitDevFlow return Fail"},
         {}},
        {"Level 2 without a port", "Level=2\r\nPort=0\r\n", "", false, u"host text", false, u"host text",
         {"In InitDevFlow, Port Para invalidate "}, {}},
        {"ROM code under a second identity", "HubVID2=0A1B\r\nHubPID2=5678\r\n", "RomPID=5678\r\n", true,
         u"host text", true, u"host text", {"In VQ_UpdateFW, Update Success"}, {}},
        {"ROM code identity not configured", "", "RomPID=5678\r\n", true, u"host text", false, u"Update Dev Fail",
         {"Update Fw Fail"}, {}, 0, false},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        SimPackage pkg(s.config, s.hubsim);
        ASSERT_TRUE(pkg.Start());
        VqFwInfo info = PluginHost::NewInfo();
        EXPECT_EQ(pkg.Host().GetVersionFromDevice(info), s.readOk);
        EXPECT_EQ(Message(info), s.readMessage);
        info = PluginHost::NewInfo();
        std::vector<int> percents;
        EXPECT_EQ(pkg.Update(info, percents), s.updateOk);
        EXPECT_EQ(Message(info), s.updateMessage);
        // A failed flow takes the progress back to 0 (a failed read-back comes after it ended).
        if (!s.updateOk && !percents.empty() && s.updateMessage == u"Update Dev Fail") {
            EXPECT_EQ(percents.back(), 0);
        }
        std::string log = pkg.Log(), missing;
        EXPECT_TRUE(InOrder(log, s.logInOrder, &missing)) << missing;
        for (const std::string& absent : s.logAbsent) EXPECT_EQ(log.find(absent), std::string::npos) << absent;
        // Whatever happened, nothing was erased or written under a running single-bank firmware.
        ZorletSimInspection machine{};
        ASSERT_TRUE(pkg.Inspect(machine, 5000));  // a restart under way ends
        EXPECT_EQ(machine.nRunningFlashChanges, 0u);
        // A hub that is there has its power saving back, as it was found.
        if (machine.nOnBus && s.reachable) {
            EXPECT_EQ(machine.nPowerSaving, 1u);
        }
        if (s.minorAfter != 0) {
            info = PluginHost::NewInfo();
            const bool read = pkg.Host().GetVersionFromDevice(info);
            EXPECT_EQ(read, s.minorAfter > 0);
            if (s.minorAfter > 0) EXPECT_EQ(info.nVersion[1], s.minorAfter);
            else EXPECT_EQ(Message(info), u"Rom Code");
        }
        pkg.Stop();
    }
}

TEST(ZorletSimTest, PowerLostInTheReadBackEndsWithTheHubPresentAndItsPowerSavingBack) {
    // The update itself succeeds (five status reads); the hub loses power at the first status
    // read of the read-back that follows. It starts again from its new firmware meanwhile.
    SimPackage pkg("", "Version=0102\r\nFault=GetStatus:6:drop\r\n");
    ASSERT_TRUE(pkg.Start());
    VqFwInfo info = PluginHost::NewInfo();
    std::vector<int> percents;
    EXPECT_FALSE(pkg.Update(info, percents));
    EXPECT_EQ(Message(info), u"Read Dev Version Fail");
    ZorletSimInspection machine{};
    ASSERT_TRUE(pkg.Inspect(machine, 5000));
    EXPECT_EQ(machine.nOnBus, 1u);
    EXPECT_EQ(machine.nPowerSaving, 1u);
    EXPECT_EQ(machine.nOpenInterfaces, 0u);
    pkg.Stop();
}

TEST(ZorletSimTest, SecondUpdateReportsOnlyToItsOwnProgressFunction) {
    SimPackage pkg;
    ASSERT_TRUE(pkg.Start());
    VqFwInfo info = PluginHost::NewInfo();
    std::vector<int> first, second;
    ASSERT_TRUE(pkg.Update(info, first));
    ASSERT_TRUE(pkg.Update(info, second));
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), 100);
    EXPECT_EQ(second, first);  // once each, not twice
    pkg.Stop();
}

}  // namespace
