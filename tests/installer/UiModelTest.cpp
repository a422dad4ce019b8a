// The status records as a front end reads them: classification, field extraction, and what
// each record, notice and progress value does to the model the front ends draw.
#include <gtest/gtest.h>

#include "common/Msg.h"
#include "installer/core/StatusRecords.h"
#include "installer/core/UiModel.h"
#include "platform/Text.h"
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

// The reading of records that finds tags and fields anywhere in the text: right for every
// record whose values hold no comma (ICNAME) and no tag or field name; the reader must agree
// with it on all of those.
struct AnywhereReading {
    rec::Tag tag = rec::Tag::None;
    std::optional<std::u16string> Field(std::u16string_view name) const {
        const std::u16string key = std::u16string(name) + u":";
        const size_t at = text.find(key);
        if (at == std::u16string::npos) return std::nullopt;
        const size_t begin = at + key.size();
        if (name == u"CONTENT") return text.substr(begin);
        const size_t comma = text.find(u',', at + name.size());
        return comma == std::u16string::npos ? std::u16string() : text.substr(begin, comma - begin);
    }
    explicit AnywhereReading(std::u16string t) : text(std::move(t)) {
        const char16_t* tags[] = {u"MSG:0", u"MSG:1", u"MSG:2", u"MSG:3"};
        const rec::Tag result[] = {rec::Tag::Msg0, rec::Tag::Msg1, rec::Tag::Msg2, rec::Tag::Msg3};
        for (int i = 0; i < 4 && tag == rec::Tag::None; ++i)
            if (text.find(tags[i]) != std::u16string::npos) tag = result[i];
    }
    std::u16string text;
};

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

const rec::Column kColumns[] = {rec::Column::Remote, rec::Column::Local, rec::Column::Status};
const char* const kTypeText[] = {"remote", "local", "status"};

TEST(StatusRecordReader, AgreesWithTheAnywhereReadingWhereThatIsRight) {
    std::vector<std::string> records = {
        rec::kLoadAll, rec::kLoadDirFail, rec::kNoDll, rec::kReadAll, rec::kInstalling,
        "MSG:3,OPERATION:setlistitem,CONTENT:2", "MSG:3,OPERATION:setstartbutton,CONTENT:0",
        "MSG:3,OPERATION:sendloaddll,CONTENT:", "MSG:3,OPERATION:setclosebutton",
        "MSG:2,RESULT:true,INDEX:1,ICNAME:Hub B,TYPE:local,CONTENT:1.0.0.0",
        "MSG:2,RESULT:false,INDEX:0,ICNAME:Hub,TYPE:remote,PRINTUI:false,CONTENT:N/A",
        "MSG:1,RESULT:true,INDEX:0,ICNAME:Hub,TYPE:local,PRINTUI:false,CONTENT:kept for the log",
        "MSG:1", "MSG:1,RESULT:true,INDEX:4,TYPE:local,CONTENT:x", "MSG:1,RESULT:false,INDEX:x,ICNAME:,CONTENT:",
        "MSG:1,INDEX:-3,TYPE:bogus,CONTENT:a,b", "MSG:2,ICNAME:Only a name",
    };
    for (const char* name : {"Corvane Hub", "Hub", ""})
        for (const char* content : {"1.10.0.0", "N/A", "Out of date", "Update Dev Fail, error 31", "a,b:c", ""})
            for (rec::Column column : kColumns)
                for (bool result : {true, false}) records.push_back(rec::FormatCell(result, 7, name, column, content));
    for (const std::string& text : records) {
        SCOPED_TRACE(text);
        const rec::Record r = rec::Read(U16(text));
        const AnywhereReading anywhere(U16(text));
        ASSERT_EQ(r.tag, anywhere.tag);
        if (r.tag == rec::Tag::Msg0) {
            EXPECT_EQ(r.content, anywhere.text.substr(anywhere.text.rfind(u':') + 1));  // the text after the last colon
            continue;
        }
        EXPECT_EQ(r.result == u"true", anywhere.text.find(u"RESULT:true") != std::u16string::npos);
        EXPECT_EQ(r.printUi == u"false", anywhere.text.find(u"PRINTUI:false") != std::u16string::npos);
        EXPECT_EQ(r.index, anywhere.Field(u"INDEX"));
        EXPECT_EQ(r.icName, anywhere.Field(u"ICNAME"));
        EXPECT_EQ(r.type, anywhere.Field(u"TYPE"));
        EXPECT_EQ(r.operation, anywhere.Field(u"OPERATION"));
        EXPECT_EQ(r.content, anywhere.Field(u"CONTENT"));
    }
}

TEST(StatusRecordReader, ValuesWithCommasAndTagsReadBackWhole) {
    const char* const names[] = {"Hub, rev B", "MSG:0", "MSG:3,OPERATION:setstartbutton", "Hub,TYPE:status",
                                 "A,PRINTUI:false", "x,CONTENT:y", "RESULT:true", ",", ",,INDEX:9,", "\xC5\x81\xC3\xB3" "d\xC5\xBA"};
    const char* const contents[] = {"Update Dev Fail, RESULT:true", "MSG:0,CONTENT:gone", "a,TYPE:local,PRINTUI:true,CONTENT:b",
                                    "PRINTUI:false", "", ",", "N/A"};
    for (const char* name : names)
        for (const char* content : contents)
            for (int c = 0; c < 3; ++c)
                for (bool result : {true, false}) {
                    const std::string text = rec::FormatCell(result, 12, name, kColumns[c], content);
                    SCOPED_TRACE(text);
                    const rec::Record r = rec::Read(plat::AnsiToUtf16(text));
                    EXPECT_EQ(r.tag, rec::Tag::Msg1);
                    EXPECT_EQ(r.result, result ? u"true" : u"false");
                    EXPECT_EQ(r.index, u"12");
                    EXPECT_EQ(r.icName, plat::AnsiToUtf16(name));
                    EXPECT_EQ(r.type, U16(kTypeText[c]));
                    EXPECT_EQ(r.printUi, u"true");
                    EXPECT_EQ(r.content, plat::AnsiToUtf16(content));
                }
    // What is no record: text before the tag, another tag number, fields out of order.
    for (const char* text : {"[2021-1-2, 3:4:5]  In x, DllPath is /p/MSG:0,CONTENT:x.so", "xxMSG:2", "MSG:10,CONTENT:x",
                             "MSG:4,CONTENT:x", "MSG:1,INDEX:0,RESULT:true", "MSG:0 CONTENT:x", "msg:0,CONTENT:x",
                             "MSG:3,BOGUS:1,CONTENT:x", "MSG:1,RESULT:true,BOGUS:1,CONTENT:x"})
        EXPECT_EQ(rec::Read(U16(text)).tag, rec::Tag::None) << text;
    // A field after CONTENT is part of the content.
    const rec::Record late = rec::Read(u"MSG:3,CONTENT:1,OPERATION:setstartbutton");
    EXPECT_FALSE(late.operation.has_value());
    EXPECT_EQ(late.content, u"1,OPERATION:setstartbutton");
    EXPECT_EQ(rec::ToInt(u"-3x"), -3);
    EXPECT_EQ(rec::ToInt(u"x3"), 0);
    EXPECT_EQ(rec::ToInt(u"99999999999"), INT32_MAX);
}

TEST_F(UiModelTest, HostileValuesLandWholeInTheirCell) {
    struct Case {
        const char* name;
        bool result;
        rec::Column column;
        const char* content;
        int cell;  // column of the model
    } cases[] = {
        {"Hub, rev B", true, rec::Column::Local, "1.10.0.0", 2},
        {"Hub", false, rec::Column::Status, "Update Dev Fail, RESULT:true", 3},
        {"MSG:0 Hub", true, rec::Column::Remote, "1.2.0.0", 1},
        {"Hub", true, rec::Column::Status, "MSG:3,OPERATION:setstartbutton,CONTENT:0", 3},
        {"Hub,PRINTUI:false", false, rec::Column::Remote, "N/A", 1},
        {"Hub, rev B,TYPE:status", false, rec::Column::Local, "N/A,RESULT:true,TYPE:status", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record(rec::FormatCell(c.result, 0, c.name, c.column, c.content));
        ASSERT_EQ(model.RowCount(), 2);
        EXPECT_EQ(Text(1, 0), plat::AnsiToUtf16(c.name));
        EXPECT_EQ(Text(1, c.cell), plat::AnsiToUtf16(c.content));
        EXPECT_EQ(Colour(1, c.cell), c.result ? uicolour::kBlack : uicolour::kRed);
        EXPECT_EQ(model.StatusLine(), u"Status: Ready");
        EXPECT_TRUE(model.UpdateEnabled());
    }
}

TEST_F(UiModelTest, StatusLineTakesTheWholeContent) {
    Record("MSG:0,CONTENT:Read All IC Firmware Version..");
    EXPECT_EQ(model.StatusLine(), u"Status: Read All IC Firmware Version..");
    Record("MSG:0,CONTENT:Step 2: erase");
    EXPECT_EQ(model.StatusLine(), u"Status: Step 2: erase");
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
