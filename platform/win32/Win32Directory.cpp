#include <windows.h>

#include <vector>

#include "platform/Directory.h"
#include "platform/win32/Win32Path.h"

namespace plat {

using win32::PathText;
using win32::WidePath;

uint32_t ListFolder(const std::string& folder, std::vector<DirEntry>& entries) {
    entries.clear();
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(WidePath(folder + "\\*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return GetLastError();
    do {
        const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool folderBit = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back({PathText(data.cFileName), folderBit && !reparse, reparse});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return 0;
}

bool IsFile(const std::string& path) {
    std::string native = path;
    for (char& c : native)
        if (c == '/') c = '\\';
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(WidePath(native).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    std::wstring name = data.cFileName;
    return name != L"." && name != L".." && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

uint32_t GetCurrentDir(std::string& dir) {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return GetLastError();
    std::vector<wchar_t> buf(n + 1);
    n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0) return GetLastError();
    if (n >= buf.size()) return ERROR_BUFFER_OVERFLOW;
    dir = PathText(buf.data(), n);
    return 0;
}

uint32_t SetCurrentDir(const std::string& dir) {
    return SetCurrentDirectoryW(WidePath(dir).c_str()) ? 0 : GetLastError();
}

std::string ProgramFile() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return PathText(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

bool FileNamesIgnoreCase() { return true; }

}  // namespace plat
