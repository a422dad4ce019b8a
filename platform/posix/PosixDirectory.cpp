#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Directory.h"

namespace plat {

uint32_t ListFolder(const std::string& folder, std::vector<DirEntry>& entries) {
    entries.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return static_cast<uint32_t>(errno);
    while (dirent* e = readdir(dir)) {
        DirEntry entry{e->d_name, e->d_type == DT_DIR, e->d_type == DT_LNK};
        if (e->d_type == DT_UNKNOWN) {
            // lstat: a link is reported as what it is, never as what it points at.
            struct stat st {};
            if (lstat((folder + "/" + entry.name).c_str(), &st) == 0) {
                entry.isFolder = S_ISDIR(st.st_mode);
                entry.isLink = S_ISLNK(st.st_mode);
            }
        }
        entries.push_back(entry);
    }
    closedir(dir);
    return 0;
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

uint32_t GetCurrentDir(std::string& dir) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return static_cast<uint32_t>(errno);
    dir = buf;
    return 0;
}

uint32_t SetCurrentDir(const std::string& dir) {
    return chdir(dir.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
}

std::string ProgramFile() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool FileNamesIgnoreCase() { return false; }

}  // namespace plat
