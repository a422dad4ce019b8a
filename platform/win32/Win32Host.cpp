#include <windows.h>

#include <vector>

#include "platform/Host.h"
#include "platform/Text.h"
#include "platform/win32/Win32Handles.h"

namespace plat {
namespace {

std::wstring ToWide(const std::string& ansi) {
    if (ansi.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(), n);
    return out;
}

// The full path of the module that holds this code, from the wide-character call.
std::wstring ModuleFileName() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&RealHost), &self))
        return {};
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(self, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return std::wstring(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

uint32_t FindLastWrite(const std::wstring& path, FileTime& lastWrite) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return GetLastError();
    lastWrite = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    FindClose(find);
    return 0;
}

// The path the file system reports for the object `path` opens, every symbolic link, junction
// and mount point on the way followed; the "\\?\" prefix is dropped ("\\?\UNC\server\share"
// becomes "\\server\share").
bool FinalPath(const std::wstring& path, std::wstring& out) {
    out.clear();
    // FILE_FLAG_BACKUP_SEMANTICS opens folders too; no access is asked of the object itself.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<wchar_t> buf(MAX_PATH);
    DWORD n = 0;
    for (int tries = 0; tries < 4; ++tries) {
        n = GetFinalPathNameByHandleW(file, buf.data(), static_cast<DWORD>(buf.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0 || n < buf.size()) break;
        buf.resize(static_cast<size_t>(n) + 1);  // n: the size needed, terminator included
    }
    CloseHandle(file);
    if (n == 0 || n >= buf.size()) return false;
    std::wstring text(buf.data(), n);
    if (text.compare(0, 8, L"\\\\?\\UNC\\") == 0) text = L"\\\\" + text.substr(8);
    else if (text.compare(0, 4, L"\\\\?\\") == 0) text = text.substr(4);
    out = std::move(text);
    return true;
}

class Win32Host final : public IHost {
public:
    std::string ModulePath() override { return WideToAnsi(ModuleFileName()); }
    std::u16string ModulePathW() override {
        std::wstring path = ModuleFileName();
        return std::u16string(path.begin(), path.end());
    }

    uint32_t FindFileLastWrite(const std::string& path, FileTime& lastWrite) override {
        return FindLastWrite(ToWide(path), lastWrite);
    }
    uint32_t FindFileLastWriteW(const std::u16string& path, FileTime& lastWrite) override {
        return FindLastWrite(std::wstring(path.begin(), path.end()), lastWrite);
    }

    bool ReadFileVersion(const std::string& path, FileVersion& version) override {
        return win32::ReadFixedFileVersion(ToWide(path).c_str(), version);
    }
    bool ReadFileVersionW(const std::u16string& path, FileVersion& version) override {
        return win32::ReadFixedFileVersion(std::wstring(path.begin(), path.end()).c_str(), version);
    }

    bool FinalPathW(const std::u16string& path, std::u16string& out) override {
        std::wstring text;
        out.clear();
        if (!FinalPath(std::wstring(path.begin(), path.end()), text)) return false;
        out.assign(text.begin(), text.end());
        return true;
    }

    DateTime LocalNow() override {
        SYSTEMTIME st{};
        GetLocalTime(&st);
        return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
    }

    uint32_t LastError() override { return GetLastError(); }
};

}  // namespace

IHost& RealHost() {
    static Win32Host host;
    return host;
}

char PathSeparator() { return '\\'; }
const char* LibrarySuffix() { return ".dll"; }

}  // namespace plat
