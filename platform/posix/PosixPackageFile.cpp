#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PackageFile.h"

namespace plat {
namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

uint32_t WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return static_cast<uint32_t>(n < 0 ? errno : EIO);
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

std::string FileErrorText(uint32_t code) {
    switch (code) {
    case 0: return {};
    case kErrorNotRegularFile: return "not a regular file";
    case kErrorFileTooLarge: return "too large";
    case kErrorLinkedFile: return "a link or a file with more than one name";
    default: return std::strerror(static_cast<int>(code));
    }
}

uint32_t ReadOnlyFile::Open(const std::string& path) {
    Close();
    // O_NONBLOCK: a FIFO opens at once (and is refused below) instead of waiting for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return static_cast<uint32_t>(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        uint32_t error = static_cast<uint32_t>(errno);
        close(fd);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return kErrorNotRegularFile;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_handle = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    m_identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return 0;
}

uint32_t ReadOnlyFile::Read(void* buffer, size_t size, size_t& got) {
    got = 0;
    if (!IsOpen()) return EBADF;
    for (;;) {
        ssize_t n = read(Fd(m_handle), buffer, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return static_cast<uint32_t>(errno);
        got = static_cast<size_t>(n);
        return 0;
    }
}

uint32_t ReadOnlyFile::Rewind() {
    if (!IsOpen()) return EBADF;
    return lseek(Fd(m_handle), 0, SEEK_SET) == 0 ? 0 : static_cast<uint32_t>(errno);
}

void ReadOnlyFile::Close() {
    if (IsOpen()) close(Fd(m_handle));
    m_handle = kNone;
    m_size = 0;
    m_identity = {};
}

uint32_t WriteOnlyFile::Create(const std::string& path) {
    Close();
    // No O_TRUNC: nothing is changed before the file is known to be this folder's own file.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return errno == ELOOP ? kErrorLinkedFile : static_cast<uint32_t>(errno);
    struct stat st {};
    uint32_t error = 0;
    if (fstat(fd, &st) != 0) error = static_cast<uint32_t>(errno);
    else if (!S_ISREG(st.st_mode)) error = kErrorNotRegularFile;
    else if (st.st_nlink != 1) error = kErrorLinkedFile;
    else if (ftruncate(fd, 0) != 0) error = static_cast<uint32_t>(errno);
    if (error) {
        close(fd);
        return error;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_handle = fd;
    return 0;
}

uint32_t WriteOnlyFile::WriteText(const std::string& text) {
    if (!IsOpen()) return EBADF;
    return WriteAll(Fd(m_handle), text.data(), text.size());
}

void WriteOnlyFile::Close() {
    if (IsOpen()) close(Fd(m_handle));
    m_handle = kNone;
}

}  // namespace plat
