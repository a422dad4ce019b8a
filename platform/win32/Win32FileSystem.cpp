#include <windows.h>

#include <vector>

#include "platform/FileSystem.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/Win32SystemLibrary.h"

namespace plat {
namespace {

class Win32FileSystem final : public IFileSystem {
public:
    std::u16string SystemDirectory() override {
        wchar_t buffer[MAX_PATH] = {};
        UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
        return n && n < MAX_PATH ? win32::FromWide(buffer, n) : std::u16string();
    }

    std::u16string TempDirectory() override {
        wchar_t buffer[MAX_PATH + 1] = {};
        DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
        return n && n <= MAX_PATH ? win32::FromWide(buffer, n) : std::u16string();
    }

    uint32_t GetAttributes(const std::u16string& path, bool& isDirectory) override {
        DWORD attributes = GetFileAttributesW(win32::Wide(path));
        if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
        isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return 0;
    }

    uint32_t ProbeRead(const std::u16string& path) override {
        HANDLE h = CreateFileW(win32::Wide(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return GetLastError();
        CloseHandle(h);
        return 0;
    }

    uint32_t WriteNewFile(const std::u16string& path, const void* data, uint32_t size) override {
        HANDLE h = CreateFileW(win32::Wide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return GetLastError();
        DWORD written = 0;
        uint32_t error = 0;
        if (!WriteFile(h, data, size, &written, nullptr)) error = GetLastError();
        else if (written != size) error = ERROR_WRITE_FAULT;
        CloseHandle(h);
        return error;
    }

    uint32_t CopyOver(const std::u16string& from, const std::u16string& to) override {
        return CopyFileW(win32::Wide(from), win32::Wide(to), FALSE) ? 0 : GetLastError();
    }

    uint32_t Remove(const std::u16string& path) override {
        return DeleteFileW(win32::Wide(path)) ? 0 : GetLastError();
    }

    bool ReadFileVersion(const std::u16string& path, FileVersion& version) override {
        return win32::ReadFixedFileVersion(win32::Wide(path), version);
    }
};

}  // namespace

IFileSystem& RealFileSystem() {
    static Win32FileSystem fs;
    return fs;
}

}  // namespace plat

namespace plat::win32 {

namespace {

// The version resource functions, bound from the system directory's version.dll (not
// imported: see Win32SystemLibrary.h).
struct VersionFunctions {
    SystemLibrary library{L"version.dll"};
    SystemFunction<decltype(::GetFileVersionInfoSizeW)> getSize{library, "GetFileVersionInfoSizeW"};
    SystemFunction<decltype(::GetFileVersionInfoW)> getInfo{library, "GetFileVersionInfoW"};
    SystemFunction<decltype(::VerQueryValueW)> query{library, "VerQueryValueW"};
};

const VersionFunctions& VersionApi() {
    static const VersionFunctions functions;
    return functions;
}

}  // namespace

// A function that cannot be bound makes this false, with the system's code as the last error.
bool ReadFixedFileVersion(const wchar_t* path, FileVersion& version) {
    const VersionFunctions& v = VersionApi();
    auto* getSize = v.getSize.get();
    if (!getSize) return false;
    auto* getInfo = v.getInfo.get();
    if (!getInfo) return false;
    auto* query = v.query.get();
    if (!query) return false;
    DWORD ignored = 0;
    DWORD size = getSize(path, &ignored);
    if (size == 0) return false;
    std::vector<unsigned char> data(size);
    if (!getInfo(path, 0, size, data.data())) return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    if (!query(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) || !fixed ||
        len < sizeof(VS_FIXEDFILEINFO))
        return false;
    version.dwFileVersionMS = fixed->dwFileVersionMS;
    version.dwFileVersionLS = fixed->dwFileVersionLS;
    return true;
}

}  // namespace plat::win32
