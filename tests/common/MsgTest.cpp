/*
 * Tests the message hub CMsg, a singleton that formats lines and broadcasts them to every
 * registered responder, and CLogResponder, which writes them to an "info.txt" file. CMsg prefixes
 * each line with the FakeHost's local time and "In <place>, ". It broadcasts in registration
 * order, calling a responder once per registration. Lines are cut at 1023 characters, and a line
 * with no responder registered is dropped. CLogResponder filters by level, refuses any "info.txt"
 * that is a link, folder or FIFO, and by default places the file beside the module path the host
 * reports.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "common/LogResponder.h"
#include "common/Msg.h"
#include "tests/support/CaptureResponder.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestFolder.h"

namespace {

class MsgTest : public ::testing::Test {
protected:
    // The singleton's responder list outlives each test, so clearing it on both sides keeps a
    // fixture's destroyed CaptureResponder from staying registered.
    void SetUp() override { CMsg::GetInstance()->RemoveAllResponders(); }
    void TearDown() override { CMsg::GetInstance()->RemoveAllResponders(); }
    FakeHost host;
    CaptureResponder capture;
};

// The time comes from FakeHost::localNow, and no field is zero-padded: 9:3:7 stays "9:3:7", and
// two spaces separate the time from "In".
TEST_F(MsgTest, HeaderHasNoLeadingZerosAndNamesThePlace) {
    struct Case {
        plat::DateTime now;
        const char* expected;
    } cases[] = {
        {{2021, 3, 5, 9, 3, 7}, "[2021-3-5, 9:3:7]  In InitDevFlow, hello\n"},
        {{2021, 10, 25, 14, 7, 30}, "[2021-10-25, 14:7:30]  In InitDevFlow, hello\n"},
        {{1999, 12, 31, 23, 59, 59}, "[1999-12-31, 23:59:59]  In InitDevFlow, hello\n"},
    };
    CMsg::GetInstance()->AddResponder(&capture);
    for (const Case& c : cases) {
        host.localNow = c.now;
        CMsg::GetInstance()->Print(1, "InitDevFlow", "hello\n");
        EXPECT_EQ(capture.messages.back().text, c.expected);
        EXPECT_EQ(capture.messages.back().level, 1);
    }
}

TEST_F(MsgTest, EveryBroadcastReachesEachResponderInOrder) {
    CaptureResponder second;
    CMsg* msg = CMsg::GetInstance();
    msg->AddResponder(&capture);
    msg->AddResponder(&second);
    // With capture registered twice, each Print or PrintW reaches it twice (4 messages against 2
    // for second). PrintRaw goes to texts without a header, with "%%" printed as "%", and the
    // countdown goes to countdowns.
    msg->AddResponder(&capture);  // added twice: called twice
    msg->Print(3, "A::B", "value %d\n", 7);
    msg->PrintRaw(2, "write flash complete %d%%\r", 42);
    msg->NotifyCountdown("Wait Dev Connect", 9, 0);
    msg->NotifyProgress(30);
    msg->PrintW(0, "ListDevice", L"%ls=%d\n", L"port", 3);
    EXPECT_EQ(capture.messages.size(), 4u);
    EXPECT_EQ(second.messages.size(), 2u);
    EXPECT_EQ(capture.texts, (std::vector<std::string>{"write flash complete 42%\r", "write flash complete 42%\r"}));
    EXPECT_EQ(capture.countdowns, (std::vector<int>{9, 9}));
    EXPECT_EQ(second.progress, (std::vector<int>{30}));
    EXPECT_TRUE(second.Has("ListDevice", "port=3\n"));
    EXPECT_TRUE(second.Has("A::B", "value 7\n"));
}

TEST_F(MsgTest, RemovedResponderIsNoLongerReached) {
    CaptureResponder second;
    CMsg* msg = CMsg::GetInstance();
    msg->AddResponder(&capture);
    msg->AddResponder(&second);
    msg->AddResponder(&capture);
    // A single RemoveResponder drops both registrations of capture.
    msg->RemoveResponder(&capture);
    msg->NotifyProgress(30);
    EXPECT_TRUE(capture.progress.empty()) << "every entry of the responder is gone";
    EXPECT_EQ(second.progress, (std::vector<int>{30}));
}

// Print's whole line and PrintRaw's text are each cut to 1023 characters. messages[1] is the
// PrintW line, whose 5000-character wide body is dropped, leaving only its header.
TEST_F(MsgTest, LongLinesAreCutToTheBuffer) {
    CMsg* msg = CMsg::GetInstance();
    msg->AddResponder(&capture);
    std::string big(5000, 'x');
    msg->Print(0, "Place", "%s", big.c_str());
    msg->PrintRaw(2, "%s", big.c_str());
    std::wstring wideBig(5000, L'y');
    msg->PrintW(0, "Place", L"%ls", wideBig.c_str());
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text.size(), 1023u);
    EXPECT_EQ(capture.texts[0].size(), 1023u);
    // A wide text that does not fit behind the header is left out.
    EXPECT_EQ(capture.Bodies()[1], "In Place, ");
}

TEST_F(MsgTest, NoResponderMeansMessagesAreDropped) {
    // Printed before any responder exists, the line is not kept for one added later.
    CMsg::GetInstance()->Print(3, "Nowhere", "dropped\n");
    CMsg::GetInstance()->AddResponder(&capture);
    EXPECT_TRUE(capture.messages.empty());
}

// Messages are written as given and concatenated without added line ends; OnText and OnCountdown
// write nothing. At first levels 0 and 1 are written, and after SetLevel(3) level 1 is dropped.
// Each block's end destroys the responder so the file is closed before it is read.
TEST(LogResponderTest, WritesLinesAsGivenAndOnlyFromItsLevel) {
    TestFolder dir;
    {
        CLogResponder log(dir.File("info.txt").c_str());
        ASSERT_TRUE(log.IsOpen());
        log.OnMessage("first ", 0);
        log.OnMessage("runs on\n", 1);
        log.OnText("bare text never logged\n", 2);
        log.OnCountdown("Wait Dev Connect", 3, 0);
        log.SetLevel(3);
        log.OnMessage("below the level\n", 1);
        log.OnMessage("error\n", 3);
    }
    std::string content = dir.Read("info.txt");
#ifdef _WIN32
    EXPECT_EQ(content, "first runs on\r\nerror\r\n");
#else
    EXPECT_EQ(content, "first runs on\nerror\n");
#endif
    // A new responder on the same file starts it afresh.
    { CLogResponder again(dir.File("info.txt").c_str()); }
    EXPECT_EQ(dir.Read("info.txt"), "");
}

// "info.txt" that someone else put there as a link, a second name of another file or a FIFO:
// the log stays off and the other file keeps its bytes.
TEST(LogResponderTest, NeverWritesThroughALinkOrASecondName) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*make)(const TestFolder& dir, std::error_code& error);
    };
    // Each case puts something at "info.txt" other than a fresh regular file; a platform that
    // cannot create it reports an error, and the case is skipped.
    const Case cases[] = {
        {"symbolic link", [](const TestFolder& d, std::error_code& e) { fs::create_symlink(d.File("other.txt"), d.File("info.txt"), e); }},
        {"hard link", [](const TestFolder& d, std::error_code& e) { fs::create_hard_link(d.File("other.txt"), d.File("info.txt"), e); }},
        {"folder", [](const TestFolder& d, std::error_code& e) { fs::create_directory(d.File("info.txt"), e); }},
#ifndef _WIN32
        {"FIFO", [](const TestFolder& d, std::error_code& e) {
             // A failing mkfifo is turned into an error code so the case is skipped instead of
             // failing.
             if (std::system(("mkfifo '" + d.File("info.txt") + "'").c_str()) != 0) e = std::make_error_code(std::errc::not_supported);
         }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder dir;
        dir.Write("other.txt", "precious");
        std::error_code error;
        c.make(dir, error);
        if (error) {
            std::cout << "skipped, " << c.name << " not possible here: " << error.message() << "\n";
            continue;
        }
        CLogResponder log(dir.File("info.txt").c_str());
        EXPECT_FALSE(log.IsOpen());
        // Writing to a responder that stayed closed must leave "other.txt" unchanged.
        log.OnMessage("overwritten\n", 3);
        EXPECT_EQ(dir.Read("other.txt"), "precious");
    }
}

// Default-constructed, the responder puts "info.txt" in the folder of FakeHost::modulePath. It
// stays off for a 300-character folder name, a path without a separator or a folder that does not
// exist.
TEST(LogResponderTest, StaysOffWhenThePathDoesNotFitOrCannotBeOpened) {
    TestFolder dir;
    FakeHost host;
    host.modulePath = dir.Path() + std::string(300, 'm') + plat::PathSeparator() + "Zorlet.so";
    CLogResponder tooLong;
    EXPECT_FALSE(tooLong.IsOpen());
    tooLong.OnMessage("nothing happens\n", 3);

    host.modulePath = "NoSeparator.so";
    CLogResponder noFolder;
    EXPECT_FALSE(noFolder.IsOpen());

    host.modulePath = dir.File("missing-folder") + plat::PathSeparator() + "Zorlet.so";
    CLogResponder missingFolder;
    EXPECT_FALSE(missingFolder.IsOpen());

    host.modulePath = dir.File("Zorlet.so");
    CLogResponder beside;
    EXPECT_TRUE(beside.IsOpen());
    EXPECT_EQ(std::string(beside.Path()), dir.File("info.txt"));
}

}  // namespace
