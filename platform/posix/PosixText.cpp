// On Linux the "ANSI code page" is UTF-8 and wchar_t holds UTF-32.
#include "platform/Text.h"

namespace plat {

std::u16string AnsiToUtf16(const std::string& text) { return Utf8ToUtf16(text); }
std::string Utf16ToAnsi(const std::u16string& text) { return Utf16ToUtf8(text); }
std::string WideToAnsi(const std::wstring& text) { return Utf32ToUtf8(text); }

}  // namespace plat
