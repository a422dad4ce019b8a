#pragma once
// The plug-in keeps every path it builds as UTF-8 text, on every platform: the folder comes
// from the system's wide-character module name (Windows) or the loader (Linux), so a folder
// whose name lies outside the ANSI code page still works. These helpers turn such a path into
// a file-system path (UTF-16 on Windows) and never throw.
#include <filesystem>
#include <string>

namespace pluginpath {

// The file-system path of the UTF-8 text `utf8`; false when the text cannot be converted.
bool ToFsPath(const std::string& utf8, std::filesystem::path& out);
// Whether `utf8` names a regular file (links followed): false for folders, devices, pipes
// and anything missing.
bool IsRegularFile(const std::string& utf8);
// Whether `name` names something inside `folder` (UTF-8, with its trailing separator): a
// relative name with no root, no drive, no ".." step and no ':' where the platform reads one
// as a drive or stream, which after every link is resolved still lies under the folder.
bool IsInsideFolder(const std::string& folder, const std::string& name);

}  // namespace pluginpath
