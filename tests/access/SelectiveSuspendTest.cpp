// Selective suspend: the WMI switch of an elevated process with the old value it records,
// the hub service for a process that is not elevated (its request bytes, its absence, the
// bounded wait for its event), empty lists, and the WQL pattern.
#include <gtest/gtest.h>

#include "tests/access/AccessScene.h"

namespace accesstest {
namespace {

// Fixture over AccessScene whose helper HubIds returns a one-element list holding the instance id
// of the scene's hub node, the list the hub service request and WaitServiceSwitchSS are expected
// to carry.
class SelectiveSuspendTest : public AccessScene {
protected:
    std::vector<std::u16string> HubIds() { return {machine->Tree().InstanceId(HubNode())}; }
};

// Each case rebuilds a scene with one hub, sets its power-saving permission, then expects
// Vq_TurnOffHubSS to return 1, write the old setting into `old` (-1 when the permission was on, 0
// when it was off), turn the permission off and do exactly one WMI put in both cases.
TEST_F(SelectiveSuspendTest, ElevatedSwitchOffRecordsWhetherThePermissionWasOn) {
    struct Case {
        bool permission;
        int old;
        const char* enableLine;
    };
    for (const Case& c : {Case{true, -1, "Device Power Enable = -1.\n"}, Case{false, 0, "Device Power Enable = 0.\n"}}) {
        Build(OneHub());
        Hub().SetPowerSavingEnabled(c.permission);
        // 12345 is neither expected value, so the check on `old` proves the call wrote it rather
        // than leaving it alone.
        int old = 12345;
        EXPECT_EQ(property->Vq_TurnOffHubSS(HubNode(), &old), 1);
        EXPECT_EQ(old, c.old);
        EXPECT_FALSE(Hub().PowerSavingEnabled());
        EXPECT_EQ(machine->Wmi().Puts(), 1) << "written false also when it was off";
        EXPECT_TRUE(Logged("CPropertyEx::Wmi_TurnoffSS", c.enableLine));
        EXPECT_TRUE(Logged("CPropertyEx::Wmi_TurnoffSS", "Set Enable=False Succeeded.\n"));
        EXPECT_TRUE(Logged("CPropertyEx::Vq_TurnOffHubSS", "Turnoff Corvane Hub SS Ret=1,nRetry is 0\n"));
        // A depth of 0 after the call shows every COM initialization made for the WMI write was
        // undone.
        EXPECT_EQ(machine->Wmi().ComDepth(), 0) << "COM is left as found";
    }
    // The last case left the permission off, so a 1 here and the permission back on show
    // Vq_TurnOnSS switching it on again through WMI.
    EXPECT_EQ(property->Vq_TurnOnSS(HubNode()), 1);
    EXPECT_TRUE(Hub().PowerSavingEnabled());
}

// Not elevated, the switch goes through the hub service: the simulated clock must advance by at
// least the service's processing time, which shows the call waited for the service's event before
// returning 1.
TEST_F(SelectiveSuspendTest, WithoutElevationTheHubServiceSwitches) {
    machine->SetElevated(false);
    int old = 0;
    const uint64_t start = machine->Clock().NowMs();
    EXPECT_EQ(property->Vq_TurnOffHubSS(HubNode(), &old), 1);
    EXPECT_FALSE(Hub().PowerSavingEnabled());
    EXPECT_EQ(old, 0) << "nothing is recorded through the service";
    EXPECT_GE(machine->Clock().NowMs() - start, sim::SimHubService::kProcessingMs);
    EXPECT_TRUE(Logged("CPropertyEx::WaitServiceSwitchSS", "Waitfor VHubSSEvent Success\n"));
    ASSERT_EQ(machine->HubService().Requests().size(), 1u);
    // Preset to true so that Parse must overwrite it for the false check to pass.
    bool enable = true;
    std::vector<std::u16string> ids;
    ASSERT_TRUE(sim::SimHubService::Parse(machine->HubService().Requests()[0], enable, ids));
    EXPECT_FALSE(enable);
    EXPECT_EQ(ids, HubIds());

    // Switching on also goes through the service: the last request's first byte, the enable flag,
    // is 1, and no WMI put happens anywhere in this test.
    EXPECT_EQ(property->Vq_TurnOnHubSS(HubNode()), 1);
    EXPECT_TRUE(Hub().PowerSavingEnabled());
    EXPECT_EQ(machine->HubService().Requests().back()[0], 1);
    EXPECT_EQ(machine->Wmi().Puts(), 0);
}

// Worked layout for a 40-character id: byte 0 is the enable flag, then the id at two bytes per
// character with the low byte first ('U' at 1, 0 at 2), so the last character's low byte sits at 1
// + 39*2 = 79. After the 80 id bytes come a two-byte terminator and a two-byte end of list, for 1
// + 80 + 2 + 2 = 85 bytes.
TEST_F(SelectiveSuspendTest, TheServiceRequestForOneFortyCharacterId) {
    const std::u16string id = u"USB\\VID_0A1B&PID_1234\\5&1A2B3C4D&0&2ABCD";
    ASSERT_EQ(id.size(), 40u);
    std::vector<uint8_t> request = BuildServiceRequest({id}, false);
    ASSERT_EQ(request.size(), 85u);
    EXPECT_EQ(request[0], 0);
    EXPECT_EQ(request[1], 'U');
    EXPECT_EQ(request[2], 0);
    EXPECT_EQ(request[79], 'D');
    for (size_t i = 81; i < 85; ++i) EXPECT_EQ(request[i], 0) << "terminator and end of list at " << i;
    EXPECT_EQ(BuildServiceRequest({id}, true)[0], 1);
}

// Without elevation or service, each of three tries fails to open the event with error 0x2. The
// simulated clock ends exactly 3000 ms later, the final log reports nRetry 2 (the first try
// reports 0), the call returns 0 and the permission stays on.
TEST_F(SelectiveSuspendTest, WithoutElevationOrServiceTheSwitchFailsAfterThreeTries) {
    machine->SetElevated(false);
    machine->SetHubServicePresent(false);
    const uint64_t start = machine->Clock().NowMs();
    int old = 0;
    EXPECT_EQ(property->Vq_TurnOffHubSS(HubNode(), &old), 0);
    EXPECT_EQ(CountLogged("CPropertyEx::WaitServiceSwitchSS", "OpenEvent Global\\VHubSSEvent fail, error=0x2 \n"), 3);
    EXPECT_TRUE(Logged("CPropertyEx::Vq_TurnOffHubSS", "Turnoff Corvane Hub SS Ret=0,nRetry is 2\n"));
    EXPECT_EQ(machine->Clock().NowMs() - start, 3000u);
    EXPECT_TRUE(Hub().PowerSavingEnabled());
}

TEST_F(SelectiveSuspendTest, AHungServiceIsWaitedForABoundedTime) {
    machine->SetElevated(false);
    machine->HubService().SetHung(true);
    // The wait limit is static state shared by every test, so it is saved here and restored after
    // the checks.
    const uint32_t saved = CPropertyEx::ServiceWaitMs();
    CPropertyEx::SetServiceWaitMs(5000);
    const uint64_t start = machine->Clock().NowMs();
    // A hung service never signals, so the wait ends at the 5000 ms limit with 0, and the event
    // handle must still be closed.
    EXPECT_EQ(property->WaitServiceSwitchSS(HubIds(), 0), 0);
    EXPECT_EQ(machine->Clock().NowMs() - start, 5000u);
    EXPECT_TRUE(Logged("CPropertyEx::WaitServiceSwitchSS", "Waitfor VHubSSEvent timed out after 5000 ms\n"));
    EXPECT_EQ(machine->Objects().OpenHandles(), 0u) << "event handle closed";
    CPropertyEx::SetServiceWaitMs(saved);
    EXPECT_EQ(CPropertyEx::kDefaultServiceWaitMs, 30000u);
}

// Problem code 10 on the hub leaves the id list empty. Elevated, switching off returns 0 and
// switching on returns 1 with nothing written. Not elevated, WaitServiceSwitchSS logs the zero
// count and sends no request to the service.
TEST_F(SelectiveSuspendTest, ADeviceWithAProblemGivesAnEmptyList) {
    machine->Tree().SetProblem(HubNode(), 10);
    EXPECT_EQ(property->Vq_TurnOffHubSS(HubNode()), 0) << "elevated: nothing to write";
    EXPECT_EQ(property->Vq_TurnOnHubSS(HubNode()), 1) << "elevated: nothing to switch on is done";
    EXPECT_FALSE(Logged("CPropertyEx::Vq_TurnOffHubSS", "Turnoff Corvane Hub SS Ret=1,nRetry is 0\n"));
    machine->SetElevated(false);
    EXPECT_EQ(property->Vq_TurnOffHubSS(HubNode()), 0);
    EXPECT_TRUE(Logged("CPropertyEx::WaitServiceSwitchSS", "WaitServiceSwitchSS return, error for nStringCount=0. \n"));
    EXPECT_TRUE(machine->HubService().Requests().empty());
}

TEST_F(SelectiveSuspendTest, TheQueryPatternMatchesTheIdAndItsInstancesOnly) {
    const std::u16string id = u"USB\\VID_0A1B&PID_1234\\5&1A2B3C&0&2";
    // The query escapes each underscore of the id as [_], doubles each backslash inside the quoted
    // WQL string and appends %%.
    const std::u16string query = BuildPowerQuery(id);
    EXPECT_EQ(query,
              u"SELECT * FROM MSPower_DeviceEnable WHERE InstanceName LIKE "
              u"\"USB\\\\VID[_]0A1B&PID[_]1234\\\\5&1A2B3C&0&2%%\"");
    size_t at = query.find(u'"');
    std::u16string pattern;
    // ParseString reads the quoted string starting at the first quote and undoes the doubled
    // backslashes, giving the LIKE pattern itself.
    ASSERT_TRUE(sim::SimWmi::ParseString(query, at, pattern));
    EXPECT_EQ(pattern, u"USB\\VID[_]0A1B&PID[_]1234\\5&1A2B3C&0&2%%");
    // The % wildcards accept the "_0" instance suffix, and matching ignores case. [_] accepts only
    // a real underscore, and a different last digit fails.
    EXPECT_TRUE(sim::SimWmi::Like(u"USB\\VID_0A1B&PID_1234\\5&1A2B3C&0&2_0", pattern));
    EXPECT_TRUE(sim::SimWmi::Like(u"usb\\vid_0a1b&pid_1234\\5&1a2b3c&0&2_0", pattern));
    EXPECT_FALSE(sim::SimWmi::Like(u"USB\\VIDX0A1B&PID_1234\\5&1A2B3C&0&2_0", pattern)) << "an underscore is literal";
    EXPECT_FALSE(sim::SimWmi::Like(u"USB\\VID_0A1B&PID_1234\\5&1A2B3C&0&3_0", pattern));
    // Without the doubled backslash the query is not WQL.
    std::vector<sim::SimPowerDevice> matches;
    EXPECT_EQ(machine->Wmi().Run(u"SELECT * FROM MSPower_DeviceEnable WHERE InstanceName LIKE \"USB\\VID%\"", matches),
              plat::hr::kWbemInvalidQuery);
}

// Each "_" becomes "[_]" once: the search resumes after the inserted text, so the "_" inside "[_]"
// is not replaced again. Text without a match is unchanged, and an empty search string changes
// nothing and logs a warning instead.
TEST_F(SelectiveSuspendTest, ReplaceAllStringResumesAfterTheInsertedText) {
    std::u16string text = u"A_B_C";
    ReplaceAllString(text, u"_", u"[_]");
    EXPECT_EQ(text, u"A[_]B[_]C");
    text = u"ABC";
    ReplaceAllString(text, u"_", u"[_]");
    EXPECT_EQ(text, u"ABC");
    ReplaceAllString(text, u"", u"x");
    EXPECT_EQ(text, u"ABC");
    EXPECT_TRUE(Logged("ReplaceAllString", "Make sure string is exist\n"));
}

}  // namespace
}  // namespace accesstest
