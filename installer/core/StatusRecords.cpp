#include "installer/core/StatusRecords.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "common/Msg.h"

namespace rec {

std::string FormatCell(bool result, int index, const std::string& icName, Column column, const std::string& content) {
    static constexpr const char* kTemplates[3][2] = {
        {kRemoteFalse, kRemoteTrue}, {kLocalFalse, kLocalTrue}, {kStatusFalse, kStatusTrue}};
    const char* format = kTemplates[static_cast<int>(column)][result ? 1 : 0];
    const int n = std::snprintf(nullptr, 0, format, index, icName.c_str(), content.c_str());
    if (n <= 0) return {};
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::snprintf(text.data(), text.size(), format, index, icName.c_str(), content.c_str());
    return std::string(text.data(), static_cast<size_t>(n));
}

void SendCell(bool result, int index, const std::string& icName, Column column, const std::string& content) {
    CMsg::GetInstance()->PrintRaw(kTextPlain, "%s", FormatCell(result, index, icName, column, content).c_str());
}

void Send(const char* record) { CMsg::GetInstance()->PrintRaw(kTextPlain, "%s", record); }

void Send(const char* format, int value) {
    CMsg::GetInstance()->PrintRaw(kTextPlain, format, value);
}

void SendNotice(bool success) {
    CMsg::GetInstance()->PrintRaw(success ? kTextSuccess : kTextFailure, "%s", kNotice);
}

namespace {

enum Name { kResult, kIndex, kIcName, kType, kPrintUi, kOperation, kContent, kNames };
constexpr std::u16string_view kNameText[kNames] = {u"RESULT", u"INDEX", u"ICNAME", u"TYPE",
                                                   u"PRINTUI", u"OPERATION", u"CONTENT"};

// The fields of each tag, in the order a record carries them.
using Order = std::vector<Name>;
const Order& OrderOf(Tag tag) {
    static const Order kStatus = {kContent};
    static const Order kCell = {kResult, kIndex, kIcName, kType, kPrintUi, kContent};
    static const Order kOperationRecord = {kOperation, kContent};
    static const Order kNone;
    switch (tag) {
    case Tag::Msg0: return kStatus;
    case Tag::Msg1:
    case Tag::Msg2: return kCell;
    case Tag::Msg3: return kOperationRecord;
    case Tag::None: break;
    }
    return kNone;
}

// Field values as views into the record; copied out once the whole record has been read.
struct Fields {
    std::optional<std::u16string_view> value[kNames];
};

// Whether the fields after ICNAME are all there: MSG:1 carries TYPE, PRINTUI and CONTENT,
// MSG:2 TYPE and CONTENT.
bool TailComplete(Tag tag, const Fields& f) {
    return f.value[kType] && f.value[kContent] && (tag != Tag::Msg1 || f.value[kPrintUi]);
}

// Reads `tail` (empty, or starting with the comma before a field) as fields order[k..] in
// their order, any of them missing. False when it does not read so.
bool ReadTail(Tag tag, std::u16string_view tail, size_t k, Fields& out) {
    if (tail.empty()) return true;
    if (tail[0] != u',') return false;
    const Order& order = OrderOf(tag);
    for (size_t j = k; j < order.size(); ++j) {
        const std::u16string_view name = kNameText[order[j]];
        if (tail.size() < name.size() + 2 || tail.substr(1, name.size()) != name || tail[name.size() + 1] != u':')
            continue;
        const size_t begin = name.size() + 2;
        const std::u16string_view rest = tail.substr(begin);
        if (order[j] == kContent) {
            out.value[kContent] = rest;
            return true;
        }
        if (order[j] == kIcName) {
            // The name may hold commas: it ends where the record's own later fields begin.
            for (bool wantComplete : {true, false}) {
                for (size_t comma = rest.find(u','); comma != std::u16string_view::npos;
                     comma = rest.find(u',', comma + 1)) {
                    Fields later;
                    if (ReadTail(tag, rest.substr(comma), j + 1, later) && (!wantComplete || TailComplete(tag, later))) {
                        out = later;
                        out.value[kIcName] = rest.substr(0, comma);
                        return true;
                    }
                }
            }
            out.value[kIcName] = std::u16string_view();  // ends the record: no comma after it
            return true;
        }
        const size_t comma = rest.find(u',');
        if (comma == std::u16string_view::npos) {
            out.value[order[j]] = std::u16string_view();  // ends the record: no comma after it
            return true;
        }
        if (!ReadTail(tag, rest.substr(comma), j + 1, out)) return false;
        out.value[order[j]] = rest.substr(0, comma);
        return true;
    }
    return false;  // not one of the fields that may come here
}

Tag TagOf(std::u16string_view record) {
    static constexpr std::u16string_view kPrefix = u"MSG:";
    if (record.size() < kPrefix.size() + 1 || record.substr(0, kPrefix.size()) != kPrefix) return Tag::None;
    if (record.size() > kPrefix.size() + 1 && record[kPrefix.size() + 1] != u',') return Tag::None;
    switch (record[kPrefix.size()]) {
    case u'0': return Tag::Msg0;
    case u'1': return Tag::Msg1;
    case u'2': return Tag::Msg2;
    case u'3': return Tag::Msg3;
    default: return Tag::None;
    }
}

std::optional<std::u16string> Copy(const std::optional<std::u16string_view>& value) {
    if (!value) return std::nullopt;
    return std::u16string(*value);
}

}  // namespace

Record Read(std::u16string_view text) {
    Record record;
    const Tag tag = TagOf(text);
    Fields f;
    if (tag == Tag::None || !ReadTail(tag, text.substr(5), 0, f)) return record;
    record.tag = tag;
    record.result = Copy(f.value[kResult]);
    record.index = Copy(f.value[kIndex]);
    record.icName = Copy(f.value[kIcName]);
    record.type = Copy(f.value[kType]);
    record.printUi = Copy(f.value[kPrintUi]);
    record.operation = Copy(f.value[kOperation]);
    record.content = Copy(f.value[kContent]);
    return record;
}

int ToInt(std::u16string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace rec
