#pragma once
// What the headless installer shows: the model's IC table and status line as text, and the
// final state as one JSON document.
#include <string>
#include <vector>

#include "installer/core/SkippedPlugin.h"

class CUiModel;

struct RunSummary {
    std::string package;         // the package folder (the installer's path text, UTF-8)
    std::string packageVersion;  // "PackageVersion" as read from "config.ini"; "N/A" when unknown
    std::string survey;          // "ok", "failed" or "not run"
    std::string update;          // "not requested", "not run", "nothing to do", "ok", "failed", "declined"
                                 // or "incomplete"
    int exitCode = 0;
    std::vector<SkippedPlugin> skipped;  // plug-in files the load did not take, with the reasons (UTF-8)
};

// Whether the model marks a row failed (a cell in red).
bool RowFailed(const CUiModel& model, int row);
// The IC rows (header first) as an aligned table, one line per row, and the status line; every
// text as TerminalText.
std::string RenderTable(const CUiModel& model);
// {"package":..., "packageVersion":..., "status":..., "survey":..., "update":..., "exitCode":...,
//  "ics":[{"ic":..., "installed":..., "new":..., "status":..., "failed":bool}, ...],
//  "skipped":[{"path":..., "reason":...}, ...]}, indented, with a final line feed. Always valid
// UTF-8: bytes of the package's texts that are no text become U+FFFD.
std::string RenderJson(const CUiModel& model, const RunSummary& summary);
