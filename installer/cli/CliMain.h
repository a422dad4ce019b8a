#pragma once
// updeck-cli's whole run from its arguments: parse, --version and --help, then the headless
// installer on standard output and standard error. Returns the exit status.
#include <string>
#include <vector>

// `args`: the arguments without the program name, in the installer's path text (UTF-8 on
// Windows, the system's bytes on Linux).
int CliMain(const std::vector<std::string>& args);
