#include "installer/cli/Report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "installer/core/UiModel.h"
#include "platform/Text.h"

std::string ToUtf8(const std::u16string& text) { return plat::Utf16ToUtf8(text); }

namespace {

size_t Width(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

bool RowFailed(const CUiModel& model, int row) {
    for (int c = 0; c < CUiModel::kColumns; ++c)
        if (model.Cell(row, c).textColour == uicolour::kRed) return true;
    return false;
}

}  // namespace

std::string RenderTable(const CUiModel& model) {
    std::vector<size_t> widths(CUiModel::kColumns, 0);
    for (int r = 0; r < model.RowCount(); ++r)
        for (int c = 0; c < CUiModel::kColumns; ++c) widths[c] = std::max(widths[c], Width(ToUtf8(model.Cell(r, c).text)));
    std::string out;
    for (int r = 0; r < model.RowCount(); ++r) {
        std::string line;
        for (int c = 0; c < CUiModel::kColumns; ++c) {
            std::string cell = ToUtf8(model.Cell(r, c).text);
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
    out += ToUtf8(model.StatusLine()) + "\n";
    return out;
}

std::string RenderJson(const CUiModel& model, const RunSummary& summary) {
    std::string out = "{\n";
    out += "  \"package\": " + JsonString(summary.package) + ",\n";
    out += "  \"packageVersion\": " + JsonString(summary.packageVersion) + ",\n";
    out += "  \"status\": " + JsonString(ToUtf8(model.StatusLine())) + ",\n";
    out += "  \"survey\": " + JsonString(summary.survey) + ",\n";
    out += "  \"update\": " + JsonString(summary.update) + ",\n";
    out += "  \"exitCode\": " + std::to_string(summary.exitCode) + ",\n";
    out += "  \"ics\": [";
    static const char* kKeys[CUiModel::kColumns] = {"ic", "installed", "new", "status"};
    for (int r = 1; r < model.RowCount(); ++r) {
        out += r == 1 ? "\n" : ",\n";
        out += "    {";
        for (int c = 0; c < CUiModel::kColumns; ++c)
            out += std::string("\"") + kKeys[c] + "\": " + JsonString(ToUtf8(model.Cell(r, c).text)) + ", ";
        out += std::string("\"failed\": ") + (RowFailed(model, r) ? "true" : "false") + "}";
    }
    out += model.RowCount() > 1 ? "\n  ]\n" : "]\n";
    out += "}\n";
    return out;
}
