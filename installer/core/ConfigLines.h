#pragma once
// The lines of "config.ini" as the installer's readers see them (the settings reader and the
// package's file list must agree on every line): a UTF-8 byte-order mark at the start (an
// editor's) skipped, split at line feeds, a carriage return dropped before one.
#include <cstddef>
#include <string>
#include <vector>

namespace configtext {

// 3 when `bytes` starts with a UTF-8 byte-order mark, else 0.
size_t BomLength(const std::string& bytes);
std::vector<std::string> Lines(const std::string& bytes);

}  // namespace configtext
