#include "installer/core/CommonFunc.h"

#include "common/Msg.h"
#include "platform/Directory.h"
#include "platform/Host.h"

std::string CCommonFunc::GetProgramFolder() { return FolderOf(plat::Host().ModulePath()); }

std::string CCommonFunc::FolderOf(const std::string& path) {
    size_t at = path.find_last_of(plat::PathSeparator());
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string CCommonFunc::FileNameOf(const std::string& path) {
    size_t at = path.find_last_of(plat::PathSeparator());
    return at == std::string::npos ? path : path.substr(at + 1);
}

bool CCommonFunc::GetDllFiles(const std::string& folder, std::vector<std::string>& files) {
    std::vector<plat::DirEntry> entries;
    if (uint32_t error = plat::ListFolder(folder, entries)) {
        CMsg::GetInstance()->Print(kLevelError, "CCommonFunc::GetDllFiles", "Find First Fail,ErrorCode is %d\n",
                                   static_cast<int>(error));
    }
    for (const plat::DirEntry& entry : entries) {
        std::string path = folder + plat::PathSeparator() + entry.name;
        if (entry.isFolder) {
            if (entry.name != "." && entry.name != "..") GetDllFiles(path, files);
        } else if (entry.name.find(plat::LibrarySuffix()) != std::string::npos) {
            files.push_back(path);
        }
    }
    return !files.empty();
}
