#include "installer/core/CommonFunc.h"

#include "common/Msg.h"
#include "platform/Directory.h"
#include "platform/Host.h"

namespace {
constexpr const char* kPlace = "CCommonFunc::GetDllFiles";

bool EndsWith(const std::string& name, const std::string& suffix) {
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

std::string CCommonFunc::GetProgramFolder() {
    const bool seamInstalled = &plat::Host() != &plat::RealHost();
    return FolderOf(seamInstalled ? plat::Host().ModulePath() : plat::ProgramFile());
}

std::string CCommonFunc::FolderOf(const std::string& path) {
    size_t at = path.find_last_of(plat::PathSeparator());
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string CCommonFunc::FileNameOf(const std::string& path) {
    size_t at = path.find_last_of(plat::PathSeparator());
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string CCommonFunc::RelativePath(const std::string& folder, const std::string& path) {
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != plat::PathSeparator())
        return {};
    std::string relative = path.substr(folder.size() + 1);
    for (char& c : relative)
        if (c == plat::PathSeparator()) c = '/';
    return relative;
}

bool CCommonFunc::GetDllFiles(const std::string& folder, std::vector<std::string>& files) {
    Search(folder, 0, files);
    return !files.empty();
}

void CCommonFunc::Search(const std::string& folder, int depth, std::vector<std::string>& files) {
    std::vector<plat::DirEntry> entries;
    if (uint32_t error = plat::ListFolder(folder, entries))
        CMsg::GetInstance()->Print(kLevelError, kPlace, "Find First Fail,ErrorCode is %d\n", static_cast<int>(error));
    for (const plat::DirEntry& entry : entries) {
        std::string path = folder + plat::PathSeparator() + entry.name;
        if (entry.isFolder) {
            if (entry.name == "." || entry.name == "..") continue;
            if (depth < kMaxFolderDepth) Search(path, depth + 1, files);
            else CMsg::GetInstance()->Print(kLevelError, kPlace, "Folder Too Deep,Path is %s\n", path.c_str());
        } else if (EndsWith(entry.name, plat::LibrarySuffix())) {
            // A link named like a library is taken too (a link to a folder is never entered):
            // the loader opens only what is a regular file, and each file once.
            files.push_back(path);
        }
    }
}
