#pragma once
// updeck-sign's work on its arguments (without the program's name), as the installer's path
// text. Returns the exit status.
#include <string>
#include <vector>

int SignMain(const std::vector<std::string>& args);
