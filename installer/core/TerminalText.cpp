#include "installer/core/TerminalText.h"

#include <cstdio>

#include "platform/Text.h"

std::string TerminalText(const std::u16string& text) {
    std::u16string shown;
    shown.reserve(text.size());
    for (char16_t c : text) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            char code[8];
            std::snprintf(code, sizeof code, c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
            for (const char* p = code; *p; ++p) shown += static_cast<char16_t>(*p);
        } else {
            shown += c;
        }
    }
    return plat::Utf16ToUtf8(shown);
}

std::string TerminalTextAnsi(const std::string& text) { return TerminalText(plat::AnsiToUtf16(text)); }

std::string TerminalTextUtf8(const std::string& text) { return TerminalText(plat::Utf8ToUtf16(text)); }
