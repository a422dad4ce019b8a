#include <windows.h>

#include "platform/Directory.h"
#include "platform/Text.h"

namespace plat {
namespace {

std::wstring Wide(const std::string& ansi) {
    std::u16string text = AnsiToUtf16(ansi);
    return std::wstring(text.begin(), text.end());
}

std::string Ansi(const wchar_t* wide) { return WideToAnsi(wide); }

}  // namespace

uint32_t ListFolder(const std::string& folder, std::vector<DirEntry>& entries) {
    entries.clear();
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(Wide(folder + "\\*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return GetLastError();
    do {
        entries.push_back({Ansi(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return 0;
}

bool IsFile(const std::string& path) {
    std::string native = path;
    for (char& c : native)
        if (c == '/') c = '\\';
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(Wide(native).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    std::wstring name = data.cFileName;
    return name != L"." && name != L".." && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

uint32_t GetCurrentDir(std::string& dir) {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, buf);
    if (n == 0) return GetLastError();
    if (n > MAX_PATH) return ERROR_BUFFER_OVERFLOW;
    dir = Ansi(buf);
    return 0;
}

uint32_t SetCurrentDir(const std::string& dir) {
    return SetCurrentDirectoryW(Wide(dir).c_str()) ? 0 : GetLastError();
}

}  // namespace plat
