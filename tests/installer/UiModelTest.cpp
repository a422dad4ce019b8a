// The status records as a front end reads them: classification, field extraction, and what
// each record, notice and progress value does to the model the front ends draw.
#include <gtest/gtest.h>

#include "common/Msg.h"
#include "installer/core/StatusRecords.h"
#include "installer/core/UiModel.h"
#include "tests/installer/InstallerTestSupport.h"

namespace {

struct CommandLog : IWorkerCommands {
    std::vector<std::pair<uint32_t, uint32_t>> posted;
    void PostCommand(uint32_t cmd, uint32_t wParam) override { posted.emplace_back(cmd, wParam); }
};

class UiModelTest : public ::testing::Test {
protected:
    void SetUp() override { model.SetupList(); }
    void Record(const std::string& text) { model.HandleMessage({WM_UI_MSG, 0, text}); }
    std::u16string Text(int row, int column) const { return model.Cell(row, column).text; }
    uint32_t Colour(int row, int column) const { return model.Cell(row, column).textColour; }

    CommandLog worker;
    CUiModel model{&worker};
};

TEST(StatusRecordParser, ClassifiesByTheFirstTagInOrderAndExtractsFields) {
    EXPECT_EQ(rec::Classify(u"MSG:3,CONTENT:MSG:1"), rec::Tag::Msg1);  // MSG:1 is tested before MSG:3
    EXPECT_EQ(rec::Classify(u"[2021-1-2, 3:4:5]  In x, text"), rec::Tag::None);
    EXPECT_EQ(rec::Classify(u"xxMSG:2"), rec::Tag::Msg2);

    const std::u16string r = u"MSG:1,RESULT:false,INDEX:12,ICNAME:Hub,TYPE:local,PRINTUI:true,CONTENT:a,b:c";
    EXPECT_EQ(rec::Field(r, u"INDEX"), u"12");
    EXPECT_EQ(rec::Field(r, u"ICNAME"), u"Hub");
    EXPECT_EQ(rec::Field(r, u"CONTENT"), u"a,b:c");
    EXPECT_EQ(rec::Field(u"MSG:3,OPERATION:setlistitem", u"OPERATION"), u"");  // no comma follows
    EXPECT_FALSE(rec::Field(r, u"OPERATION").has_value());
    EXPECT_EQ(rec::ToInt(u"-3x"), -3);
    EXPECT_EQ(rec::ToInt(u"x3"), 0);
    EXPECT_EQ(rec::ToInt(u"99999999999"), INT32_MAX);
}

TEST_F(UiModelTest, StatusLineTakesTheTextAfterTheLastColon) {
    Record("MSG:0,CONTENT:Read All IC Firmware Version..");
    EXPECT_EQ(model.StatusLine(), u"Status: Read All IC Firmware Version..");
}

TEST_F(UiModelTest, CellRecordsFillTheRowOfTheirIndex) {
    Record("MSG:1,RESULT:false,INDEX:0,ICNAME:Hub A,TYPE:local,PRINTUI:true,CONTENT:N/A");
    ASSERT_EQ(model.RowCount(), 2);
    EXPECT_EQ(Text(1, 0), u"Hub A");
    EXPECT_EQ(Colour(1, 0), uicolour::kBlack);
    EXPECT_EQ(Text(1, 2), u"N/A");
    EXPECT_EQ(Colour(1, 2), uicolour::kRed);
    EXPECT_EQ(model.Cell(1, 2).backColour, uicolour::kWhite);

    // TYPE picks the column; an unknown TYPE is column 1; a later true record repaints black.
    struct Case { const char* type; int column; } cases[] = {{"remote", 1}, {"bogus", 1}, {"status", 3}, {"local", 2}};
    for (const Case& c : cases) {
        Record(std::string("MSG:1,RESULT:true,INDEX:0,ICNAME:Hub A,TYPE:") + c.type + ",PRINTUI:true,CONTENT:x,y " + c.type);
        EXPECT_EQ(Text(1, c.column), u"x,y " + std::u16string(c.type, c.type + std::char_traits<char>::length(c.type)));
        EXPECT_EQ(Colour(1, c.column), uicolour::kBlack) << c.type;
    }
    // The third IC fills row 3; the header row keeps its look.
    Record("MSG:2,RESULT:true,INDEX:1,ICNAME:Hub B,TYPE:local,CONTENT:1.0.0.0");
    Record("MSG:1,RESULT:true,INDEX:2,ICNAME:Hub C,TYPE:local,PRINTUI:true,CONTENT:2.0.0.0");
    ASSERT_EQ(model.RowCount(), 4);
    EXPECT_EQ(Text(3, 2), u"2.0.0.0");
    EXPECT_EQ(Text(0, 0), u"IC");
    EXPECT_EQ(model.Cell(0, 3).backColour, uicolour::kHeaderBack);
}

TEST_F(UiModelTest, RecordsThatChangeNoCell) {
    RecordingFrontEnd log;
    const char* records[] = {
        "MSG:1,RESULT:true,INDEX:0,ICNAME:Hub,TYPE:local,PRINTUI:false,CONTENT:kept for the log",
        "[2021-10-25, 14:7:30]  In CCommonFunc::GetDllFiles, Find First Fail,ErrorCode is 2\n",
        "Fw Crt is Pass...\n",
        "MSG:1",                                          // a tag without fields
        "MSG:1,RESULT:true,INDEX:4,TYPE:local,CONTENT:x",  // a row that does not exist
        "MSG:3,OPERATION:unknown,CONTENT:0",
        "MSG:3,OPERATION:setlistitem,CONTENT:0",
    };
    for (const char* r : records) Record(r);
    EXPECT_EQ(model.RowCount(), 1);
    EXPECT_EQ(Text(0, 0), u"IC");
    EXPECT_EQ(model.StatusLine(), u"Status: Ready");
    EXPECT_TRUE(model.UpdateEnabled() && model.ForceEnabled() && model.CloseEnabled());
    log.Take();
    EXPECT_TRUE(log.Logged("CUpdeckDlg::HandleMsg_1", "kept for the log"));
}

TEST_F(UiModelTest, ControlOperationsTreatOnlyZeroAsOff) {
    struct Case { const char* content; bool on; } cases[] = {{"0", false}, {"00", true}, {"", true}, {"1", true}};
    for (const Case& c : cases) {
        Record(std::string("MSG:3,OPERATION:setstartbutton,CONTENT:") + c.content);
        EXPECT_EQ(model.UpdateEnabled(), c.on) << c.content;
        EXPECT_EQ(model.UpdateFaceColour(), c.on ? 0x984D19u : 0xC3C3C3u) << c.content;
        Record(std::string("MSG:3,OPERATION:setforcebutton,CONTENT:") + c.content);
        EXPECT_EQ(model.ForceEnabled(), c.on) << c.content;
        Record(std::string("MSG:3,OPERATION:setclosebutton,CONTENT:") + c.content);
        EXPECT_EQ(model.CloseEnabled(), c.on) << c.content;
    }
    Record("MSG:3,OPERATION:sendloaddll,CONTENT:0");
    EXPECT_FALSE(model.UpdateEnabled() || model.ForceEnabled() || model.CloseEnabled());
    ASSERT_EQ(worker.posted.size(), 1u);
    EXPECT_EQ(worker.posted[0].first, WM_MP_LOADDLL);
}

TEST_F(UiModelTest, NoticesProgressAndUserActions) {
    model.StartLoad();
    EXPECT_FALSE(model.CloseEnabled());
    model.HandleMessage({WM_UI_PROGRESS, 42, std::nullopt});
    EXPECT_EQ(model.Progress(), 42);
    model.HandleMessage({WM_UI_FAIL, 0, std::nullopt});  // a notice without text is allowed
    EXPECT_EQ(model.StatusLine(), u"Status: Fail.");
    EXPECT_TRUE(model.CloseEnabled());
    EXPECT_EQ(model.Progress(), 0);
    model.HandleMessage({WM_UI_PROGRESS, 7, std::nullopt});
    model.HandleMessage({WM_UI_READY, 0, std::string("None")});
    EXPECT_EQ(model.StatusLine(), u"Status: Ready.");
    EXPECT_EQ(model.Progress(), 0);

    model.PressUpdate();  // locked: nothing is posted
    Record("MSG:3,OPERATION:setforcebutton,CONTENT:1");
    model.SetForceAll(true);
    Record("MSG:3,OPERATION:setstartbutton,CONTENT:1");
    model.PressUpdate();
    EXPECT_FALSE(model.UpdateEnabled() || model.ForceEnabled() || model.CloseEnabled());
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{WM_MP_LOADDLL, 0}, {WM_MP_FORCEALL, 1}, {WM_MP_UPDATEFW, 0}};
    EXPECT_EQ(worker.posted, expected);
}

TEST(UIResponderTest, PostsEachCallAsItsMessage) {
    CUiMessageQueue queue;
    CUIResponder responder(queue);
    responder.SetLevel(1);
    responder.OnMessage("detail", 0);  // below the level: dropped
    responder.OnMessage("error", 3);
    responder.OnText("None", 0);
    responder.OnText("None", 1);
    responder.OnText("MSG:0,CONTENT:x", 2);
    responder.OnText("dropped", 3);
    responder.OnCountdown("Waiting for the hub", 5, 7);
    responder.OnProgress(30);
    struct Want { uint32_t msg; uintptr_t wParam; const char* text; } want[] = {
        {WM_UI_MSG, 0, "error"}, {WM_UI_FAIL, 0, "None"}, {WM_UI_READY, 0, "None"}, {WM_UI_MSG, 0, "MSG:0,CONTENT:x"},
        {WM_UI_MSG, 7, "Waiting for the hub... 5"}, {WM_UI_PROGRESS, 30, nullptr}};
    for (const Want& w : want) {
        UiMessage m;
        ASSERT_TRUE(queue.TryTake(m));
        EXPECT_EQ(m.nMsg, w.msg);
        EXPECT_EQ(m.wParam, w.wParam);
        EXPECT_EQ(m.text.has_value(), w.text != nullptr);
        if (w.text) {
            EXPECT_EQ(*m.text, w.text);
        }
    }
    UiMessage extra;
    EXPECT_FALSE(queue.TryTake(extra));
}

}  // namespace
