#include "installer/cli/Report.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "installer/core/TerminalText.h"
#include "installer/core/UiModel.h"
#include "platform/Text.h"

namespace {

// Characters on a terminal line (code points; every escaped character is plain ASCII).
size_t Width(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// UTF-8 for the JSON document. The model's cells are UTF-16 (a lone surrogate becomes
// U+FFFD); 8-bit texts go through the code page, where ill-formed bytes become U+FFFD.
std::string JsonText(const std::u16string& text) { return plat::Utf16ToUtf8(text); }
std::string JsonTextAnsi(const std::string& text) { return plat::Utf16ToUtf8(plat::AnsiToUtf16(text)); }
std::string JsonTextUtf8(const std::string& text) { return plat::Utf16ToUtf8(plat::Utf8ToUtf16(text)); }

}  // namespace

bool RowFailed(const CUiModel& model, int row) {
    for (int c = 0; c < CUiModel::kColumns; ++c)
        if (model.Cell(row, c).textColour == uicolour::kRed) return true;
    return false;
}

std::string RenderTable(const CUiModel& model) {
    std::vector<size_t> widths(CUiModel::kColumns, 0);
    for (int r = 0; r < model.RowCount(); ++r)
        for (int c = 0; c < CUiModel::kColumns; ++c)
            widths[c] = std::max(widths[c], Width(TerminalText(model.Cell(r, c).text)));
    std::string out;
    for (int r = 0; r < model.RowCount(); ++r) {
        std::string line;
        for (int c = 0; c < CUiModel::kColumns; ++c) {
            std::string cell = TerminalText(model.Cell(r, c).text);
            line += cell;
            if (c + 1 < CUiModel::kColumns) line += std::string(widths[c] - Width(cell) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
        if (r == 0) {
            size_t total = 0;
            for (size_t w : widths) total += w + 2;
            out += std::string(total - 2, '-') + "\n";
        }
    }
    out += TerminalText(model.StatusLine()) + "\n";
    return out;
}

std::string RenderJson(const CUiModel& model, const RunSummary& summary) {
    using Json = nlohmann::ordered_json;
    Json doc = Json::object();
    doc["package"] = JsonTextUtf8(summary.package);
    doc["packageVersion"] = JsonTextAnsi(summary.packageVersion);
    doc["status"] = JsonText(model.StatusLine());
    doc["survey"] = summary.survey;
    doc["update"] = summary.update;
    doc["exitCode"] = summary.exitCode;
    static const char* kKeys[CUiModel::kColumns] = {"ic", "installed", "new", "status"};
    Json ics = Json::array();
    for (int r = 1; r < model.RowCount(); ++r) {
        Json ic = Json::object();
        for (int c = 0; c < CUiModel::kColumns; ++c) ic[kKeys[c]] = JsonText(model.Cell(r, c).text);
        ic["failed"] = RowFailed(model, r);
        ics.push_back(std::move(ic));
    }
    doc["ics"] = std::move(ics);
    Json skipped = Json::array();
    for (const SkippedPlugin& s : summary.skipped)
        skipped.push_back(Json{{"path", JsonTextUtf8(s.path)}, {"reason", JsonTextUtf8(s.reason)}});
    doc["skipped"] = std::move(skipped);
    // Every string is valid UTF-8 already; the replacing handler keeps dump() from throwing
    // should one not be.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
