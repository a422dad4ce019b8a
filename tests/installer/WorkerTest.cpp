// The worker driven through its command queue, with copies of the test plug-in: the records
// it sends, in order, for load, survey, button decision and install.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "installer/core/CommonFunc.h"
#include "installer/core/MpThread.h"
#include "platform/Host.h"
#ifdef ZORLET_SIM_MODULE
#include "sim/hub/FirmwareImage.h"
#endif
#include "tests/installer/InstallerTestSupport.h"

namespace {

using Events = std::vector<std::string>;

std::string Cell(bool result, int index, const std::string& name, const std::string& type, const std::string& content) {
    return std::string("MSG:1,RESULT:") + (result ? "true" : "false") + ",INDEX:" + std::to_string(index) +
           ",ICNAME:" + name + ",TYPE:" + type + ",PRINTUI:true,CONTENT:" + content;
}
std::string Op(const std::string& operation, int value) {
    return "MSG:3,OPERATION:" + operation + ",CONTENT:" + std::to_string(value);
}
const std::string kLoadAll = "MSG:0,CONTENT:Load All Available Dll..";
const std::string kReadAll = "MSG:0,CONTENT:Read All IC Firmware Version..";
const std::string kInstalling = "MSG:0,CONTENT:Installing Firmware...";

// Answers of a plug-in named `name` that initialises.
std::string Answers(const std::string& name, const std::string& rest) { return "init=1\nname=" + name + "\n" + rest; }

class WorkerTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (worker) worker->Stop();
    }
    // Adds plug-ins a, b, ... and returns them in the order the worker will load them.
    std::vector<std::string> AddPlugins(int count) {
        for (int i = 0; i < count; ++i) pkg->Add(std::string(1, static_cast<char>('a' + i)), "init=1\n");
        std::vector<std::string> files;
        CCommonFunc::GetDllFiles(pkg->Folder(), files);
        std::vector<std::string> order;
        for (const std::string& f : files) {
            std::string name = CCommonFunc::FileNameOf(f);
            order.push_back(name.substr(0, name.size() - std::string(plat::LibrarySuffix()).size()));
        }
        return order;
    }
    Events Run(uint32_t cmd, uint32_t wParam = 0) {
        if (!worker) {
            worker = std::make_unique<CMpThread>(pkg->Folder());
            worker->Start();
        }
        worker->PostCommand(cmd, wParam);
        worker->WaitIdle();
        return front.Take();
    }
    // Load and survey of the plug-ins already added; the events after "setlistitem".
    Events Survey(int count) {
        Events events = Run(WM_MP_LOADDLL);
        EXPECT_GE(events.size(), 3u);
        EXPECT_EQ(events[0], kLoadAll);
        EXPECT_EQ(events[1], Op("setlistitem", count));
        EXPECT_EQ(events[2], kReadAll);
        return Events(events.begin() + 3, events.end());
    }

    RecordingClock clock;
    std::unique_ptr<PluginPackage> pkg = std::make_unique<PluginPackage>();
    RecordingFrontEnd front;
    std::unique_ptr<CMpThread> worker;
};

TEST_F(WorkerTest, SurveyVerdictsOfVersionPairs) {
    const std::string kUp = "Up to date", kOut = "Out of date";
    struct Case {
        const char* name;
        std::string answers;
        Events expected;
    } cases[] = {
        {"older device", "bin=1\nbinVersion=1.2.0.0\ndev=1\ndevVersion=1.1.255.255\n",
         {Cell(true, 0, "A", "local", "1.2.0.0"), Cell(true, 0, "A", "remote", "1.1.255.255"),
          Cell(true, 0, "A", "status", kOut), "READY None", Op("setstartbutton", 1)}},
        {"equal", "bin=1\nbinVersion=1.2.3.4\ndev=1\ndevVersion=1.2.3.4\n",
         {Cell(true, 0, "A", "local", "1.2.3.4"), Cell(true, 0, "A", "remote", "1.2.3.4"),
          Cell(true, 0, "A", "status", kUp), "READY None", Op("setstartbutton", 0), Op("setforcebutton", 1)}},
        {"newer device", "bin=1\nbinVersion=1.2.0.0\ndev=1\ndevVersion=1.3.0.0\n",
         {Cell(true, 0, "A", "local", "1.2.0.0"), Cell(true, 0, "A", "remote", "1.3.0.0"),
          Cell(true, 0, "A", "status", kUp), "READY None", Op("setstartbutton", 0), Op("setforcebutton", 1)}},
        {"first part 200 above 1", "bin=1\nbinVersion=200.0.0.0\ndev=1\ndevVersion=1.255.255.255\n",
         {Cell(true, 0, "A", "local", "200.0.0.0"), Cell(true, 0, "A", "remote", "1.255.255.255"),
          Cell(true, 0, "A", "status", kOut), "READY None", Op("setstartbutton", 1)}},
        {"package 0.0.0.0", "bin=1\nbinVersion=0.0.0.0\ndev=1\ndevVersion=1.0.0.0\n",
         {Cell(false, 0, "A", "local", "Invalid version number"), Cell(false, 0, "A", "status", "Read Bin Version Fail"),
          Cell(true, 0, "A", "remote", "1.0.0.0"), "FAIL None"}},
        {"negative package part", "bin=1\nbinVersion=-1.0.0.0\ndev=1\ndevVersion=1.0.0.0\n",
         {Cell(false, 0, "A", "local", "Invalid version number"), Cell(false, 0, "A", "status", "Read Bin Version Fail"),
          Cell(true, 0, "A", "remote", "1.0.0.0"), "FAIL None"}},
        {"device part 256", "bin=1\nbinVersion=1.0.0.0\ndev=1\ndevVersion=1.256.0.0\n",
         {Cell(true, 0, "A", "local", "1.0.0.0"), Cell(false, 0, "A", "status", "Read Flash Version Fail"),
          Cell(false, 0, "A", "remote", "Invalid version number"), "FAIL None"}},
        {"both reads fail", "bin=0\nbinMessage=Read Bin Version Fail\ndev=0\ndevMessage=Open, then read: failed\n",
         {Cell(false, 0, "A", "local", "N/A"), Cell(false, 0, "A", "status", "Read Bin Version Fail"),
          Cell(false, 0, "A", "status", "Open, then read: failed"), Cell(false, 0, "A", "remote", "N/A"), "FAIL None"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pkg->Add("a", Answers("A", c.answers));
        EXPECT_EQ(Survey(1), c.expected);
        worker->Stop();
        worker.reset();
        EXPECT_EQ(pkg->Calls("a").back(), "unload");
        pkg = std::make_unique<PluginPackage>();
    }
}

TEST_F(WorkerTest, RomCodeCountsAsOutOfDateOnlyWithSupportRomCode) {
    const std::string answers = Answers("A", "bin=1\nbinVersion=1.0.0.0\ndev=0\ndevMessage=Rom Code\n");
    struct Case {
        const char* config;
        Events expected;
        std::vector<uint32_t> sleeps;
    } cases[] = {
        {"SupportRomCode=1\r\n",
         {Cell(true, 0, "A", "local", "1.0.0.0"), Cell(true, 0, "A", "remote", "Rom Code"),
          Cell(true, 0, "A", "status", "Out of date"), "READY None", Op("setstartbutton", 1)},
         {10}},
        {"PackageVersion=2\r\n",
         {Cell(true, 0, "A", "local", "1.0.0.0"), Cell(false, 0, "A", "status", "Rom Code"),
          Cell(false, 0, "A", "remote", "N/A"), "FAIL None"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        RecordingClock sleeps;
        pkg->Write("config.ini", c.config);
        pkg->Add("a", answers);
        EXPECT_EQ(Survey(1), c.expected);
        EXPECT_EQ(sleeps.Sleeps(), c.sleeps);
        worker->Stop();
        worker.reset();
        pkg = std::make_unique<PluginPackage>();
    }
}

TEST_F(WorkerTest, ExactRecordsOfSurveyAndInstall) {
    pkg->Add("a", Answers("Hub A", "bin=1\nbinVersion=1.2.0.0\ndev=1\ndevVersion=1.1.0.0\n"
                                  "update=1\nupdateVersion=1.2.0.0\nprogress=0,40,100\n"));
    EXPECT_EQ(Run(WM_MP_LOADDLL),
              (Events{kLoadAll, Op("setlistitem", 1), kReadAll, Cell(true, 0, "Hub A", "local", "1.2.0.0"),
                      Cell(true, 0, "Hub A", "remote", "1.1.0.0"), Cell(true, 0, "Hub A", "status", "Out of date"),
                      "READY None", Op("setstartbutton", 1)}));
    EXPECT_EQ(Run(WM_MP_UPDATEFW),
              (Events{kInstalling, Cell(true, 0, "Hub A", "status", "Updating"), "progress 0", "progress 40",
                      "progress 100", Cell(true, 0, "Hub A", "status", "Up to date"),
                      Cell(true, 0, "Hub A", "remote", "1.2.0.0"), "READY None"}));
    EXPECT_TRUE(clock.Sleeps().empty());  // one IC: no pause
    worker->Stop();
    EXPECT_EQ(pkg->Calls("a"), (std::vector<std::string>{"init " + pkg->Folder(), "fwbin", "device", "update force=0",
                                                        "finalize", "unload"}));
}

TEST_F(WorkerTest, ForceAllFlashesEveryIcAndRedecidesTheButtons) {
    std::vector<std::string> order = AddPlugins(2);
    for (const std::string& p : order)
        pkg->SetAnswers(p, Answers(p, "bin=1\nbinVersion=1.0.0.0\ndev=1\ndevVersion=1.0.0.0\nupdate=1\nupdateVersion=1.0.0.0\n"));
    Events survey = Survey(2);
    EXPECT_EQ(Events(survey.end() - 2, survey.end()), (Events{Op("setstartbutton", 0), Op("setforcebutton", 1)}));
    EXPECT_EQ(Run(WM_MP_FORCEALL, 1), Events{Op("setstartbutton", 1)});
    EXPECT_EQ(Run(WM_MP_FORCEALL, 0), (Events{Op("setstartbutton", 0), Op("setforcebutton", 1)}));
    Run(WM_MP_FORCEALL, 1);
    Events install = Run(WM_MP_UPDATEFW);
    EXPECT_EQ(install.back(), "READY None");
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{2000});  // the pause between the two ICs
    for (const std::string& p : order) EXPECT_EQ(pkg->Calls(p)[3], "update force=1") << p;
}

TEST_F(WorkerTest, AFailingIcDoesNotStopTheNextAndProgressIsRememberedAcrossIcs) {
    std::vector<std::string> order = AddPlugins(3);
    const std::string outOfDate = "bin=1\nbinVersion=2.0.0.0\ndev=1\ndevVersion=1.0.0.0\n";
    pkg->SetAnswers(order[0], Answers("A", outOfDate + "update=1\nupdateVersion=2.0.0.0\nprogress=10,5,50,100\n"));
    pkg->SetAnswers(order[1], Answers("B", outOfDate + "update=0\nupdateMessage=Update Dev Fail\nprogress=20,60\n"));
    pkg->SetAnswers(order[2], Answers("C", outOfDate + "update=1\nupdateVersion=1.5.0.0\nprogress=30,60,70,100\n"));
    Survey(3);
    Events install = Run(WM_MP_UPDATEFW);
    Events expected = {
        kInstalling, Cell(true, 0, "A", "status", "Updating"), "progress 0", "progress 10", "progress 50", "progress 100",
        Cell(true, 0, "A", "status", "Up to date"), Cell(true, 0, "A", "remote", "2.0.0.0"),
        kInstalling, Cell(true, 1, "B", "status", "Updating"), "progress 0", "progress 20", "progress 60",
        Cell(false, 1, "B", "status", "Update Dev Fail"), Cell(true, 1, "B", "remote", "N/A"),
        // 60 is still remembered: C's 30 and 60 are not passed on.
        kInstalling, Cell(true, 2, "C", "status", "Updating"), "progress 0", "progress 70", "progress 100",
        Cell(true, 2, "C", "status", "Out of date"), Cell(true, 2, "C", "remote", "1.5.0.0"),
        "FAIL None"};
    EXPECT_EQ(install, expected);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{2000, 2000}));
}

TEST_F(WorkerTest, LoadThatFindsNothingNeverSurveys) {
    // No library file at all.
    EXPECT_EQ(Run(WM_MP_LOADDLL), (Events{kLoadAll, "MSG:0,CONTENT:Load Current Dir Dll Fail..", Op("setclosebutton", 1)}));
    // Files, but none that loads.
    pkg->Add("a", "init=0\n");
    EXPECT_EQ(Run(WM_MP_LOADDLL),
              (Events{kLoadAll, "MSG:0,CONTENT:No available DLL files were found..", Op("setclosebutton", 1)}));
    EXPECT_EQ(Run(WM_MP_UPDATEFW), Events{"READY None"});  // an empty list installs nothing
    worker->Stop();
    EXPECT_EQ(pkg->Calls("a"), (std::vector<std::string>{"init " + pkg->Folder(), "unload"}));
}

// A plug-in may fill szIcName and szMessage without a terminator and report any numbers:
// the worker reads no further than each field and sends bounded records.
TEST_F(WorkerTest, UnterminatedTextsAndWildVersionsStayInsideTheirFields) {
    pkg->Add("a", "init=1\nname=@fill\nbin=1\nbinVersion=-2147483648.-2147483648.-2147483648.-2147483648\n"
                 "dev=0\ndevMessage=@fill\n");
    Events events = Survey(1);
    const std::string name(32, 'N');
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], Cell(false, 0, name, "local", "Invalid version number"));
    const std::string prefix = Cell(false, 0, name, "status", "");
    EXPECT_EQ(events[2].substr(0, prefix.size()), prefix);
    EXPECT_EQ(events[2].size(), 1023u);  // the message, cut at the record's limit
    EXPECT_EQ(events[2].find_first_not_of('M', prefix.size()), std::string::npos);
    EXPECT_EQ(events[3], Cell(false, 0, name, "remote", "N/A"));
    EXPECT_EQ(events[4], "FAIL None");
}

#ifdef ZORLET_SIM_MODULE
// The simulated hub plug-in through load, survey and install, as the installer drives it:
// an image of version 1.10 and a hub running 1.2.
TEST_F(WorkerTest, DrivesZorletSimThroughLoadSurveyAndInstall) {
    std::filesystem::copy_file(ProgramFolder() + ZORLET_SIM_MODULE, pkg->Path(ZORLET_SIM_MODULE));
    pkg->Write("config.ini", "HubVID=0A1B\r\nHubPID=1234\r\nHubFWName=fw.bin\r\nPort=1\r\nLevel=1\r\n");
    std::vector<uint8_t> image = sim::MakeFirmwareImage(0x0110, 0x10000);
    pkg->Write("fw.bin", std::string(image.begin(), image.end()));
    pkg->Write("hubsim.ini", "Version=0102\r\n");
    const std::string hub = "Corvane Hub";
    EXPECT_EQ(Run(WM_MP_LOADDLL),
              (Events{kLoadAll, Op("setlistitem", 1), kReadAll, Cell(true, 0, hub, "local", "1.10.0.0"),
                      Cell(true, 0, hub, "remote", "1.2.0.0"), Cell(true, 0, hub, "status", "Out of date"), "READY None",
                      Op("setstartbutton", 1)}));
    Events install = Run(WM_MP_UPDATEFW);
    ASSERT_GE(install.size(), 5u);
    EXPECT_EQ(install[1], Cell(true, 0, hub, "status", "Updating"));
    EXPECT_EQ(Events(install.end() - 3, install.end()),
              (Events{Cell(true, 0, hub, "status", "Up to date"), Cell(true, 0, hub, "remote", "1.10.0.0"), "READY None"}));
    EXPECT_NE(std::find(install.begin(), install.end(), "progress 100"), install.end());
}
#endif

}  // namespace
