/*
 * Reads and writes the runtime power files of USB devices under a sysfs root and maps errno values
 * to system error codes. Each public method first checks that the device name has the form of a
 * kernel name, so no caller text can reach outside the devices folder. It then builds the path
 * under m_root and does one open, one read or write, and one close.
 */
#include "platform/linux/SysfsPower.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Handle.h"

namespace plat::linuxusb {
namespace {

// ENODEV is reported like a missing file, which LinuxWmi's PutEnable treats as a device that may
// have gone.
uint32_t FromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV: return err::kFileNotFound;
        case ENOTDIR: return err::kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return err::kAccessDenied;
        case EINVAL: return err::kInvalidParameter;
        default: return err::kGenFailure;
    }
}

// A device name is the kernel's: "usb1" or "1-3.2"; anything else never reaches a path.
bool IsKernelName(const std::string& name) {
    // Rejects empty names, names over 32 characters, names starting with '.', any character other
    // than digits, lower-case letters, '-' and '.', and "..". So "1-3.2" and "usb1" pass, while
    // "../x" and "1-3/power" fail.
    if (name.empty() || name.size() > 32 || name[0] == '.') return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '.')) return false;
    return name.find("..") == std::string::npos;
}

}  // namespace

std::string SysfsPower::PowerFile(const std::string& kernelName, const char* leaf) const {
    return m_root + "/bus/usb/devices/" + kernelName + "/power/" + leaf;
}

bool SysfsPower::HasDevice(const std::string& kernelName) const {
    struct stat info {};
    // stat follows links, so the device counts as present only if its path resolves to a
    // directory.
    return IsKernelName(kernelName) && ::stat((m_root + "/bus/usb/devices/" + kernelName).c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

std::string SysfsPower::ControlPath(const std::string& kernelName) const { return PowerFile(kernelName, "control"); }

uint32_t SysfsPower::Read(const std::string& path, std::string& value) const {
    value.clear();
    // O_NOFOLLOW makes the open fail when the last path part is a symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return FromErrno(errno);
    char buffer[64];
    // A single read of at most 64 bytes; anything beyond that is not read.
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // errno is saved before close, which may change it.
    int error = errno;
    ::close(fd);
    if (n < 0) return FromErrno(error);
    value.assign(buffer, static_cast<size_t>(n));
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    return 0;
}

uint32_t SysfsPower::ReadControl(const std::string& kernelName, std::string& value) const {
    if (!IsKernelName(kernelName)) return err::kInvalidParameter;
    return Read(PowerFile(kernelName, "control"), value);
}

uint32_t SysfsPower::ReadRuntimeStatus(const std::string& kernelName, std::string& value) const {
    if (!IsKernelName(kernelName)) return err::kInvalidParameter;
    return Read(PowerFile(kernelName, "runtime_status"), value);
}

uint32_t SysfsPower::WriteControl(const std::string& kernelName, const std::string& value) const {
    if (!IsKernelName(kernelName) || (value != kAuto && value != kOn)) return err::kInvalidParameter;
    // The attribute exists already; never create a file in its place. (Truncation means
    // nothing to sysfs; it keeps an ordinary file, as in a test folder, holding one value.)
    int fd = ::open(PowerFile(kernelName, "control").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return FromErrno(errno);
    ssize_t n = ::write(fd, value.data(), value.size());
    int error = errno;
    // A failed close is reported only when the write itself succeeded; a write error takes
    // precedence.
    if (::close(fd) != 0 && n >= 0) return FromErrno(errno);
    if (n < 0) return FromErrno(error);
    // A partial write counts as a failure.
    return static_cast<size_t>(n) == value.size() ? 0 : err::kGenFailure;
}

}  // namespace plat::linuxusb
