#pragma once
// Path helpers of the installer and the search for plug-in libraries.
#include <string>
#include <vector>

class CCommonFunc {
public:
    // The folder of the running program file: its full path up to the last separator, without
    // it. Empty when the system cannot tell.
    static std::string GetProgramFolder();
    // `path` up to its last separator, without it (empty when there is none).
    static std::string FolderOf(const std::string& path);
    // `path` after its last separator (all of it when there is none).
    static std::string FileNameOf(const std::string& path);

    // Appends to `files` every library file under `folder` (no trailing separator), depth
    // first in the order the file system lists them: each subfolder is searched where it is
    // met, and a file is taken when its name contains the platform's library suffix, matched
    // case-sensitively (".so" takes "a.so" and "a.so.bak", not "A.SO"). A search that cannot
    // start is logged. True when `files` is not empty afterwards.
    static bool GetDllFiles(const std::string& folder, std::vector<std::string>& files);
};
