/*
 * Gives the Windows-only seams Linux answers. Services and registry keys never open. Named objects
 * reduce to one in-process mutex handle. File writes refuse, while stat and read-open probes reach
 * the real file system. Process information comes from uname and the effective user ID, and
 * FromErrno maps the file calls' errno to err codes.
 */
#include "platform/linux/LinuxSystemSeams.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/Host.h"
#include "platform/Text.h"

namespace plat::linuxusb {
namespace {

// Only a missing entry, a non-directory path component and permission errors keep their meaning;
// every other errno becomes kGenFailure.
uint32_t FromErrno(int error) {
    switch (error) {
        case ENOENT: return err::kFileNotFound;
        case ENOTDIR: return err::kPathNotFound;
        case EACCES:
        case EPERM: return err::kAccessDenied;
        default: return err::kGenFailure;
    }
}

}  // namespace

// --- Service manager: none ---

uint32_t LinuxServiceManager::OpenManager(Handle& scm) {
    // No manager handle is ever produced, so the service calls below answer kInvalidHandle for
    // whatever handle they get.
    scm = kNullHandle;
    return err::kCallNotImplemented;
}
uint32_t LinuxServiceManager::OpenServiceByName(Handle, const std::u16string&, Handle& service) {
    service = kNullHandle;
    return err::kInvalidHandle;
}
uint32_t LinuxServiceManager::CreateKernelService(Handle, const std::u16string&, const std::u16string&,
                                                  Handle& service) {
    service = kNullHandle;
    return err::kInvalidHandle;
}
uint32_t LinuxServiceManager::QueryState(Handle, uint32_t& state) {
    state = 0;
    return err::kInvalidHandle;
}
uint32_t LinuxServiceManager::Start(Handle) { return err::kInvalidHandle; }
uint32_t LinuxServiceManager::Stop(Handle, uint32_t& state) {
    state = 0;
    return err::kInvalidHandle;
}
uint32_t LinuxServiceManager::Delete(Handle) { return err::kInvalidHandle; }

// --- Registry: no keys ---

uint32_t LinuxRegistry::OpenKey(const std::u16string&, bool, Handle& key) {
    // OpenKey never yields a key, so the key calls below refuse every handle.
    key = kNullHandle;
    return err::kFileNotFound;
}
uint32_t LinuxRegistry::SubKeyNames(Handle, std::vector<std::u16string>& names) {
    names.clear();
    return err::kInvalidHandle;
}
uint32_t LinuxRegistry::ValueNames(Handle, std::vector<std::u16string>& names) {
    names.clear();
    return err::kInvalidHandle;
}
uint32_t LinuxRegistry::QueryValue(Handle, const std::u16string&, uint32_t& type, std::vector<uint8_t>& data) {
    type = 0;
    data.clear();
    return err::kInvalidHandle;
}
uint32_t LinuxRegistry::SetValue(Handle, const std::u16string&, uint32_t, const std::vector<uint8_t>&) {
    return err::kInvalidHandle;
}

// --- Named objects: one process-local mutex; no hub service ---

uint32_t LinuxNamedObjects::CreateNamedMutex(const std::u16string&, Handle& mutex) {
    mutex = 1;  // the plug-in runs on one thread: owning it never waits
    return 0;
}
// Handle 1 is the only one CreateNamedMutex hands out, and wait and release succeed at once for
// it.
uint32_t LinuxNamedObjects::WaitMutex(Handle mutex) { return mutex == 1 ? 0 : err::kInvalidHandle; }
uint32_t LinuxNamedObjects::ReleaseMutex(Handle mutex) { return mutex == 1 ? 0 : err::kInvalidHandle; }
uint32_t LinuxNamedObjects::OpenNamedEvent(const std::u16string&, Handle& event) {
    event = kNullHandle;
    // No named event exists here. WaitEvent refuses every handle and WaitPipe finds no pipe.
    return err::kFileNotFound;
}
uint32_t LinuxNamedObjects::WaitEvent(Handle, uint32_t) { return err::kInvalidHandle; }
uint32_t LinuxNamedObjects::WaitPipe(const std::u16string&) { return err::kFileNotFound; }

// --- File system: nothing of a driver is written ---

std::u16string LinuxFileSystem::TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    // TMPDIR is used only when set and non-empty; otherwise /tmp.
    return AnsiToUtf16(dir && *dir ? dir : "/tmp");
}

uint32_t LinuxFileSystem::GetAttributes(const std::u16string& path, bool& isDirectory) {
    isDirectory = false;
    struct stat info {};
    // stat follows symbolic links, so a link reports the type of its target.
    if (::stat(Utf16ToAnsi(path).c_str(), &info) != 0) return FromErrno(errno);
    isDirectory = S_ISDIR(info.st_mode);
    return 0;
}

uint32_t LinuxFileSystem::ProbeRead(const std::u16string& path) {
    // O_NONBLOCK keeps the open from blocking on a FIFO or device node. Only openability is
    // tested: the descriptor is closed at once.
    int fd = ::open(Utf16ToAnsi(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FromErrno(errno);
    ::close(fd);
    return 0;
}

// Write, copy and remove refuse with kAccessDenied without touching the file system.
uint32_t LinuxFileSystem::WriteNewFile(const std::u16string&, const void*, uint32_t) { return err::kAccessDenied; }
uint32_t LinuxFileSystem::CopyOver(const std::u16string&, const std::u16string&) { return err::kAccessDenied; }
uint32_t LinuxFileSystem::Remove(const std::u16string&) { return err::kAccessDenied; }

bool LinuxFileSystem::ReadFileVersion(const std::u16string& path, FileVersion& version) {
    // Delegates to the Host with the path converted to narrow text.
    return Host().ReadFileVersion(Utf16ToAnsi(path), version);
}

// --- Process ---

ArchitectureInfo LinuxProcessInfo::QueryArchitecture() {
    ArchitectureInfo info;
    utsname name{};
    // If uname fails, the ArchitectureInfo defaults are returned with the query flags unset.
    if (::uname(&name) != 0) return info;
    info.hasWow64Process2 = info.wow64Process2Ok = true;
    info.processMachine = 0;  // a native process
    if (std::strcmp(name.machine, "x86_64") == 0) info.nativeMachine = 0x8664;
    else if (std::strcmp(name.machine, "aarch64") == 0) info.nativeMachine = 0xAA64;
    else if (name.machine[0] == 'i' && std::strcmp(name.machine + 2, "86") == 0) info.nativeMachine = 0x014C;
    return info;
}

bool LinuxProcessInfo::DisableFsRedirection(uint64_t& cookie) {
    cookie = 0;
    // Returns false with cookie 0, and RevertFsRedirection does nothing.
    return false;
}

bool LinuxProcessInfo::OsMajorVersion(uint32_t& major) {
    major = 0;
    // No version is reported: major stays 0 and the call returns false.
    return false;
}

TokenElevation LinuxProcessInfo::QueryElevation() {
    TokenElevation token;
    token.tokenOpened = token.queried = true;
    // The token query is reported as answered with 4 bytes, and only effective user ID 0 counts as
    // elevated.
    token.returnedSize = 4;
    token.isElevated = ::geteuid() == 0 ? 1 : 0;
    return token;
}

}  // namespace plat::linuxusb
