#pragma once
// What the headless installer shows: the model's IC table and status line as text, and the
// final state as one JSON document.
#include <string>

class CUiModel;

struct RunSummary {
    std::string package;         // the package folder
    std::string packageVersion;  // "N/A" when unknown
    std::string survey;          // "ok", "failed" or "not run"
    std::string update;          // "not requested", "nothing to do", "ok", "failed" or "declined"
    int exitCode = 0;
};

// The IC rows (header first) as an aligned table, one line per row, and the status line.
std::string RenderTable(const CUiModel& model);
// {"package":..., "packageVersion":..., "status":..., "survey":..., "update":..., "exitCode":...,
//  "ics":[{"ic":..., "installed":..., "new":..., "status":..., "failed":bool}, ...]}
std::string RenderJson(const CUiModel& model, const RunSummary& summary);
// A text as UTF-8 (the model's cells are UTF-16).
std::string ToUtf8(const std::u16string& text);
