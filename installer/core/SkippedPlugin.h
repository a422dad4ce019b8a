#pragma once
// A plug-in library the worker found but did not take, and why.
#include <string>

struct SkippedPlugin {
    std::string path;    // the library file as found (the installer's path text)
    std::string reason;  // the loader's reason, e.g. the system's text of a failed load
};
