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

// The IC rows (header first) as an aligned table, one line per row, and the status line; every
// text as TerminalText.
std::string RenderTable(const CUiModel& model);
// {"package":..., "packageVersion":..., "status":..., "survey":..., "update":..., "exitCode":...,
//  "ics":[{"ic":..., "installed":..., "new":..., "status":..., "failed":bool}, ...],
//  "skipped":[{"path":..., "reason":...}, ...]}, indented, with a final line feed. Always valid
// UTF-8: bytes of the package's texts that are no text become U+FFFD.
std::string RenderJson(const CUiModel& model, const RunSummary& summary);

// A text for a terminal: UTF-8, with every control character shown escaped so that no text of
// a package or plug-in can move the cursor, recolour or clear the screen: C0 and DEL as \xNN
// (ESC as \x1b, a line feed as \x0a), C1 as \u00NN.
std::string TerminalText(const std::u16string& text);
// The same for 8-bit text in the system's ANSI code page ("config.ini" values).
std::string TerminalTextAnsi(const std::string& text);
// The same for the installer's path text and the loader's reasons, UTF-8 on every platform
// (the system's bytes on Linux: ill-formed ones are shown as U+FFFD).
std::string TerminalTextUtf8(const std::string& text);
