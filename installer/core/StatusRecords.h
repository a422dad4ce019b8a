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

// Sends one cell record: the template of `result` and `column` with INDEX, ICNAME, CONTENT.
void SendCell(bool result, int index, const std::string& icName, Column column, const std::string& content);
// Sends a template without fields ("MSG:0,...") or with one %d (the control operations).
void Send(const char* record);
void Send(const char* format, int value);
// Sends the failure or the success notice.
void SendNotice(bool success);

// ---- Parser (text already converted to UTF-16) ----
// The first of "MSG:0", "MSG:1", "MSG:2", "MSG:3" that occurs anywhere, tested in that order.
Tag Classify(std::u16string_view record);
// The value of field NAME: found at the first "NAME:" anywhere in the record, running to the
// first comma after it (empty when no comma follows); CONTENT runs to the end of the record.
// Empty optional when the record has no such field.
std::optional<std::u16string> Field(std::u16string_view record, std::u16string_view name);
// A decimal integer as the records write it: optional sign, then leading digits; 0 when there
// is no number; saturates at the int range.
int ToInt(std::u16string_view text);

}  // namespace rec
