#pragma once
// Path helpers of the installer and the search for plug-in libraries. Paths are the
// installer's path text (platform/Directory.h).
#include <string>
#include <vector>

class CCommonFunc {
public:
    // How deep the search goes below the program folder (the folder itself is depth 0).
    static constexpr int kMaxFolderDepth = 8;

    // The folder of the running program file: its full path up to the last separator, without
    // it. Empty when the system cannot tell. A host seam installed by a test stands for the
    // program's path; otherwise the system's own (wide) answer is taken.
    static std::string GetProgramFolder();
    // `path` up to its last separator, without it (empty when there is none).
    static std::string FolderOf(const std::string& path);
    // `path` after its last separator (all of it when there is none).
    static std::string FileNameOf(const std::string& path);
    // `path` below `folder` (no trailing separator) with "/" between its parts, as the signed
    // file list names it; empty when `path` does not lie below `folder`.
    static std::string RelativePath(const std::string& folder, const std::string& path);

    // Appends to `files` every library file under `folder` (no trailing separator), depth
    // first in the order the file system lists them: each subfolder is searched where it is
    // met, down to kMaxFolderDepth; a link or reparse point is never entered. A file is taken
    // when its name ends with the platform's library suffix, matched case-sensitively (".so"
    // takes "a.so", not "A.SO" nor the backup "a.so.bak"). A search that cannot start is
    // logged. True when `files` is not empty afterwards.
    static bool GetDllFiles(const std::string& folder, std::vector<std::string>& files);

private:
    static void Search(const std::string& folder, int depth, std::vector<std::string>& files);
};
