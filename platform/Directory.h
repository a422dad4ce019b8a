#pragma once
// Folder search, the current directory and the program's own path, as the installer's plug-in
// loader and package check use them. Paths are the installer's path text: UTF-8 on Windows
// (every call goes to the system's UTF-16 functions, so any folder name works), the bytes the
// system gives on Linux. Results are 0 or the system's error code.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct DirEntry {
    std::string name;     // the entry's name, without its folder
    bool isFolder = false;  // a real folder; a link or reparse point to one is no folder
    bool isLink = false;    // a symbolic link, junction or other reparse point (to anything)
};

// Lists the entries of `folder` (no trailing separator) in the order the file system returns
// them, "." and ".." included where the system reports them (a search for "*.*" on Windows).
// Links are reported as links and never followed. Returns 0, or the error code of a search
// that could not start (entries then stays empty).
uint32_t ListFolder(const std::string& folder, std::vector<DirEntry>& entries);
// True when `path` names an existing entry that is not a folder.
bool IsFile(const std::string& path);
// Reads the current directory of the process (no trailing separator except at a root).
uint32_t GetCurrentDir(std::string& dir);
// Makes `dir` the current directory of the process. Not synchronised: the process has one.
uint32_t SetCurrentDir(const std::string& dir);
// The full path of the running program file (empty when the system cannot tell).
std::string ProgramFile();
// Whether the file system takes names that differ only in letter case for one name (Windows:
// "CONFIG.INI" is "config.ini").
bool FileNamesIgnoreCase();

}  // namespace plat
