#pragma once
// Folder search and the process's current directory, as the installer's plug-in loader and
// package check use them. Paths are 8-bit strings in the system's ANSI code page (UTF-8 on
// Linux); results are 0 or the system's error code.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct DirEntry {
    std::string name;  // the entry's name, without its folder
    bool isFolder = false;
};

// Lists the entries of `folder` (no trailing separator) in the order the file system returns
// them, "." and ".." included where the system reports them (a search for "*.*" on Windows).
// Returns 0, or the error code of a search that could not start (entries then stays empty).
uint32_t ListFolder(const std::string& folder, std::vector<DirEntry>& entries);
// True when `path` names an existing entry that is not a folder.
bool IsFile(const std::string& path);
// Reads the current directory of the process (no trailing separator except at a root).
uint32_t GetCurrentDir(std::string& dir);
// Makes `dir` the current directory of the process. Not synchronised: the process has one.
uint32_t SetCurrentDir(const std::string& dir);

}  // namespace plat
