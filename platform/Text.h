#pragma once
// Conversions between the system's ANSI code page (UTF-8 on Linux), UTF-16 and wchar_t text.
#include <string>

namespace plat {

std::u16string AnsiToUtf16(const std::string& text);
std::string Utf16ToAnsi(const std::u16string& text);
// wchar_t is UTF-16 on Windows and UTF-32 on Linux.
std::string WideToAnsi(const std::wstring& text);

}  // namespace plat
