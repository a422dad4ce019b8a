#pragma once
// The command line of the headless installer.
#include <string>
#include <vector>

struct CliOptions {
    std::string package;  // the package folder; empty: the folder of the program
    bool update = false;  // install what the survey marked (or everything with forceAll)
    bool forceAll = false;
    bool yes = false;     // no confirmation before flashing
    bool json = false;    // one JSON document on standard output and nothing else
    bool help = false;
    bool version = false;  // print the program's version and stop
};

// Parses the arguments (without the program name; any bytes). False with a reason in `error`
// for an unknown option, a missing value, a repeated --package or --force-all without
// --update.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The usage text.
const char* CliUsage();
