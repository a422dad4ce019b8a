#include "installer/core/StatusRecords.h"

#include <climits>

#include "common/Msg.h"

namespace rec {

void SendCell(bool result, int index, const std::string& icName, Column column, const std::string& content) {
    static constexpr const char* kTemplates[3][2] = {
        {kRemoteFalse, kRemoteTrue}, {kLocalFalse, kLocalTrue}, {kStatusFalse, kStatusTrue}};
    const char* format = kTemplates[static_cast<int>(column)][result ? 1 : 0];
    CMsg::GetInstance()->PrintRaw(kTextPlain, format, index, icName.c_str(), content.c_str());
}

void Send(const char* record) { CMsg::GetInstance()->PrintRaw(kTextPlain, "%s", record); }

void Send(const char* format, int value) {
    CMsg::GetInstance()->PrintRaw(kTextPlain, format, value);
}

void SendNotice(bool success) {
    CMsg::GetInstance()->PrintRaw(success ? kTextSuccess : kTextFailure, "%s", kNotice);
}

Tag Classify(std::u16string_view record) {
    static constexpr std::u16string_view kTags[] = {u"MSG:0", u"MSG:1", u"MSG:2", u"MSG:3"};
    static constexpr Tag kResult[] = {Tag::Msg0, Tag::Msg1, Tag::Msg2, Tag::Msg3};
    for (int i = 0; i < 4; ++i)
        if (record.find(kTags[i]) != std::u16string_view::npos) return kResult[i];
    return Tag::None;
}

std::optional<std::u16string> Field(std::u16string_view record, std::u16string_view name) {
    std::u16string key(name);
    key += u':';
    size_t at = record.find(key);
    if (at == std::u16string_view::npos) return std::nullopt;
    size_t begin = at + key.size();
    if (name == u"CONTENT") return std::u16string(record.substr(begin));
    size_t comma = record.find(u',', at + name.size());
    if (comma == std::u16string_view::npos) return std::u16string();
    return std::u16string(record.substr(begin, comma - begin));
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
