#pragma once
// The status records the worker sends to a front end: one line of 8-bit text, a tag and
// NAME:value fields separated by commas ("MSG:1,RESULT:true,INDEX:0,ICNAME:Hub,TYPE:local,...").
// The worker sends them with CMsg::PrintRaw kind 2; the front end reads them with the parser
// below. Texts without a tag (log lines, the signature check's texts) are no records.
#include <optional>
#include <string>
#include <string_view>

namespace rec {

// Status line.
constexpr const char kLoadAll[] = "MSG:0,CONTENT:Load All Available Dll..";
constexpr const char kLoadDirFail[] = "MSG:0,CONTENT:Load Current Dir Dll Fail..";
constexpr const char kNoDll[] = "MSG:0,CONTENT:No available DLL files were found..";
constexpr const char kReadAll[] = "MSG:0,CONTENT:Read All IC Firmware Version..";
constexpr const char kInstalling[] = "MSG:0,CONTENT:Installing Firmware...";
// Cells: INDEX %d, ICNAME %s, CONTENT %s.
constexpr const char kLocalTrue[] = "MSG:1,RESULT:true,INDEX:%d,ICNAME:%s,TYPE:local,PRINTUI:true,CONTENT:%s";
constexpr const char kLocalFalse[] = "MSG:1,RESULT:false,INDEX:%d,ICNAME:%s,TYPE:local,PRINTUI:true,CONTENT:%s";
constexpr const char kRemoteTrue[] = "MSG:1,RESULT:true,INDEX:%d,ICNAME:%s,TYPE:remote,PRINTUI:true,CONTENT:%s";
constexpr const char kRemoteFalse[] = "MSG:1,RESULT:false,INDEX:%d,ICNAME:%s,TYPE:remote,PRINTUI:true,CONTENT:%s";
constexpr const char kStatusTrue[] = "MSG:1,RESULT:true,INDEX:%d,ICNAME:%s,TYPE:status,PRINTUI:true,CONTENT:%s";
constexpr const char kStatusFalse[] = "MSG:1,RESULT:false,INDEX:%d,ICNAME:%s,TYPE:status,PRINTUI:true,CONTENT:%s";
// After an install: the four version parts, or N/A.
constexpr const char kRemoteVersion[] =
    "MSG:1,RESULT:true,INDEX:%d,ICNAME:%s,TYPE:remote,PRINTUI:true,CONTENT:%d.%d.%d.%d";
constexpr const char kRemoteNA[] = "MSG:1,RESULT:true,INDEX:%d,ICNAME:%s,TYPE:remote,PRINTUI:true,CONTENT:N/A";
// Control operations, CONTENT %d.
constexpr const char kSetListItem[] = "MSG:3,OPERATION:setlistitem,CONTENT:%d";
constexpr const char kSetCloseButton[] = "MSG:3,OPERATION:setclosebutton,CONTENT:%d";
constexpr const char kSetStartButton[] = "MSG:3,OPERATION:setstartbutton,CONTENT:%d";
constexpr const char kSetForceButton[] = "MSG:3,OPERATION:setforcebutton,CONTENT:%d";

// The text of both notices (failure: PrintRaw kind 0, success: kind 1).
constexpr const char kNotice[] = "None";

enum class Tag { None, Msg0, Msg1, Msg2, Msg3 };
enum class Column { Remote, Local, Status };  // TYPE "remote", "local", "status"

// One record as written: the cell template of `result` and `column` with INDEX, ICNAME and
// CONTENT filled in (not yet cut to the hub's 1023 bytes).
std::string FormatCell(bool result, int index, const std::string& icName, Column column, const std::string& content);
// Sends one cell record (FormatCell through the hub).
void SendCell(bool result, int index, const std::string& icName, Column column, const std::string& content);
// Sends a template without fields ("MSG:0,...") or with one %d (the control operations).
void Send(const char* record);
void Send(const char* format, int value);
// Sends the failure or the success notice.
void SendNotice(bool success);

// ---- Reader (text already converted to UTF-16) ----
// The fields of one record; a field the record does not carry is empty (nullopt).
struct Record {
    Tag tag = Tag::None;
    std::optional<std::u16string> result, index, icName, type, printUi, operation, content;
};
// Reads a record by the places of its fields, so that no value can pose as a tag or another
// field: a value may hold commas and tag-like text ("Hub, rev B", "RESULT:true", "MSG:0").
// - The tag is the start of the text: "MSG:0" to "MSG:3", followed by a comma or the end.
//   Anything else (a log line, a text of the signature check) is Tag::None.
// - The fields follow in the grammar's order, each as ",NAME:value"; any of them may be
//   missing. MSG:0: CONTENT. MSG:1 and MSG:2: RESULT, INDEX, ICNAME, TYPE, PRINTUI, CONTENT.
//   MSG:3: OPERATION, CONTENT.
// - CONTENT runs to the end of the record. RESULT, INDEX, TYPE, PRINTUI and OPERATION run to
//   the next comma. ICNAME runs to the first comma after which the rest of the record reads
//   as TYPE, PRINTUI and CONTENT in that order (MSG:2: TYPE and CONTENT, PRINTUI optional);
//   without such a comma, to the first comma after which the rest reads as some of the later
//   fields. A field other than CONTENT that ends the record (no comma after it) is empty.
//   A name that itself holds a whole tail (",TYPE:x,PRINTUI:y,CONTENT:") is cut there: no
//   reading can tell it from the real one.
// - Text that does not read this way after a tag (an unknown field, fields out of order) is
//   no record: Tag::None.
// Every record of the templates above reads back as the fields it was formatted from.
Record Read(std::u16string_view record);
// A decimal integer as the records write it: optional sign, then leading digits; 0 when there
// is no number; saturates at the int range.
int ToInt(std::u16string_view text);

}  // namespace rec
