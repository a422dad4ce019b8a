#pragma once
// The installer's path text on Windows: UTF-8 in the program, UTF-16 at every system call.
#include <string>

#include "platform/Text.h"

namespace plat::win32 {

inline std::wstring WidePath(const std::string& path) {
    std::u16string wide = Utf8ToUtf16(path);
    return std::wstring(wide.begin(), wide.end());
}

inline std::string PathText(const wchar_t* wide, size_t size) {
    return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(wide), size));
}

inline std::string PathText(const std::wstring& wide) { return PathText(wide.data(), wide.size()); }

}  // namespace plat::win32
