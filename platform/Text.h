#pragma once
// Conversions between the system's ANSI code page (UTF-8 on Linux), UTF-16 and wchar_t text.
#include <string>
#include <vector>

namespace plat {

std::u16string AnsiToUtf16(const std::string& text);
std::string Utf16ToAnsi(const std::u16string& text);
// wchar_t is UTF-16 on Windows and UTF-32 on Linux.
std::string WideToAnsi(const std::wstring& text);

// UTF-8 whatever the system's code page (for files and formats that are UTF-8 by definition).
// Only well-formed UTF-8 is decoded: overlong forms, encoded surrogates, code points past
// U+10FFFF, stray continuation bytes and truncated sequences become U+FFFD (one for each
// maximal ill-formed piece). A lone surrogate of UTF-16 text is encoded as U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);
// UTF-32 code points held in wchar_t.
std::string Utf32ToUtf8(const std::wstring& text);

// Windows only: a wmain's UTF-16 arguments after the program's name, as UTF-8 text, so that a
// path the ANSI code page cannot hold arrives whole.
std::vector<std::string> ArgumentsUtf8(int argc, wchar_t** argv);

}  // namespace plat
