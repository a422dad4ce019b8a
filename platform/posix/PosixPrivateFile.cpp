#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PrivateFile.h"

namespace plat {

uint32_t CreatePrivateFile(const std::string& path, const std::string& bytes) {
    // O_EXCL: never follow or replace what is there; 0600 before any byte is written.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return static_cast<uint32_t>(errno);
    uint32_t result = 0;
    if (fchmod(fd, 0600) != 0) result = static_cast<uint32_t>(errno);  // whatever the umask said
    size_t done = 0;
    while (result == 0 && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) result = static_cast<uint32_t>(n < 0 ? errno : EIO);
        else done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 && result == 0) result = static_cast<uint32_t>(errno);
    if (result != 0) unlink(path.c_str());
    return result;
}

uint32_t FileExistsError() { return EEXIST; }

}  // namespace plat
