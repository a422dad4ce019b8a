// The status records between the worker and a front end. Any text: the reader and the UI
// model take it without harm, and what the reader makes of it reads the same when written
// back. A cell record built from fields (the worker's templates): it reads back as exactly
// those fields, and the UI model shows the name in column 0 and the content in the column of
// its TYPE, red when the result is false.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "installer/core/StatusRecords.h"
#include "installer/core/UiModel.h"
#include "platform/Text.h"

namespace {

// A record written back from its fields, in the grammar's order.
std::u16string Write(const rec::Record& r) {
    static const char16_t* const kTags[] = {u"", u"MSG:0", u"MSG:1", u"MSG:2", u"MSG:3"};
    std::u16string out = kTags[static_cast<int>(r.tag)];
    auto field = [&out](const char16_t* name, const std::optional<std::u16string>& value) {
        if (value) out += std::u16string(u",") + name + u":" + *value;
    };
    field(u"RESULT", r.result);
    field(u"INDEX", r.index);
    field(u"ICNAME", r.icName);
    field(u"TYPE", r.type);
    field(u"PRINTUI", r.printUi);
    field(u"OPERATION", r.operation);
    field(u"CONTENT", r.content);
    return out;
}

bool Same(const rec::Record& a, const rec::Record& b) {
    return a.tag == b.tag && a.result == b.result && a.index == b.index && a.icName == b.icName && a.type == b.type &&
           a.printUi == b.printUi && a.operation == b.operation && a.content == b.content;
}

std::string Describe(const rec::Record& r) { return fuzz::Printable(Write(r)); }

// A name that holds a whole tail of fields (",TYPE:x,PRINTUI:y,CONTENT:") cannot be told from
// the record's own tail; the worker's names never do.
bool HoldsTail(const std::string& name) {
    for (size_t at = name.find(",TYPE:"); at != std::string::npos; at = name.find(",TYPE:", at + 1)) {
        const size_t printUi = name.find(',', at + 6);
        if (printUi == std::string::npos || name.compare(printUi, 9, ",PRINTUI:") != 0) continue;
        const size_t content = name.find(',', printUi + 9);
        if (content != std::string::npos && name.compare(content, 9, ",CONTENT:") == 0) return true;
    }
    return false;
}

void AnyText(const std::string& text) {
    const rec::Record first = rec::Read(plat::AnsiToUtf16(text));
    if (first.tag != rec::Tag::None) {
        const rec::Record again = rec::Read(Write(first));
        fuzz::Check(Same(first, again), "\"" + fuzz::Printable(text) + "\" reads as " + Describe(first) +
                                            ", which reads back as " + Describe(again));
    }
    CUiModel model;
    model.SetupList();
    model.HandleMessage(UiMessage{WM_UI_MSG, 0, text});
}

void CellRecord(FuzzedDataProvider& in) {
    const bool result = in.ConsumeBool();
    const int index = in.ConsumeIntegral<int>();
    const rec::Column column = in.PickValueInArray({rec::Column::Remote, rec::Column::Local, rec::Column::Status});
    const std::string icName = in.ConsumeRandomLengthString(200);
    const std::string content = in.ConsumeRandomLengthString(600);
    // Names and contents are C strings on their way (the plug-in's record, the hub's buffer).
    if (HoldsTail(icName) || icName.find('\0') != std::string::npos || content.find('\0') != std::string::npos) return;
    const std::u16string name16 = plat::AnsiToUtf16(icName), content16 = plat::AnsiToUtf16(content);
    static const char16_t* const kTypes[] = {u"remote", u"local", u"status"};
    const std::u16string type = kTypes[static_cast<int>(column)];

    const std::string text = rec::FormatCell(result, index, icName, column, content);
    const rec::Record r = rec::Read(plat::AnsiToUtf16(text));
    fuzz::Check(r.tag == rec::Tag::Msg1 && r.result == (result ? u"true" : u"false") &&
                    r.index == plat::AnsiToUtf16(std::to_string(index)) && r.icName == name16 && r.type == type &&
                    r.printUi == u"true" && !r.operation && r.content == content16,
                "\"" + fuzz::Printable(text) + "\" reads back as " + Describe(r));

    // As the front end sees it: row 1 for INDEX 0, after the header row.
    const std::string first = rec::FormatCell(result, 0, icName, column, content);
    CUiModel model;
    model.SetupList();
    std::u16string header[CUiModel::kColumns];
    for (int c = 0; c < CUiModel::kColumns; ++c) header[c] = model.Cell(0, c).text;
    model.HandleMessage(UiMessage{WM_UI_MSG, 0, first});
    fuzz::Check(model.RowCount() == 2, "\"" + fuzz::Printable(first) + "\" made " + std::to_string(model.RowCount()) + " rows");
    const UiCell& nameCell = model.Cell(1, 0);
    fuzz::Check(nameCell.text == name16 && nameCell.textColour == uicolour::kBlack && nameCell.backColour == uicolour::kWhite,
                "\"" + fuzz::Printable(first) + "\" shows the name as \"" + fuzz::Printable(nameCell.text) + "\"");
    const int col = column == rec::Column::Remote ? 1 : column == rec::Column::Local ? 2 : 3;
    const UiCell& cell = model.Cell(1, col);
    fuzz::Check(cell.text == content16 && cell.textColour == (result ? uicolour::kBlack : uicolour::kRed) &&
                    cell.backColour == uicolour::kWhite,
                "\"" + fuzz::Printable(first) + "\" shows \"" + fuzz::Printable(cell.text) + "\" in column " +
                    std::to_string(col));
    for (int c = 1; c < CUiModel::kColumns; ++c)
        if (c != col) fuzz::Check(model.Cell(1, c).text.empty(), "a record filled a second column");
    for (int c = 0; c < CUiModel::kColumns; ++c)
        fuzz::Check(model.Cell(0, c).text == header[c], "\"" + fuzz::Printable(first) + "\" changed the header row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) CellRecord(in);
    else AnyText(in.ConsumeRemainingBytesAsString());
    return 0;
}
