// UTF-8 <-> UTF-16, the same on every platform.
//
// The decoder takes only the well-formed byte sequences of UTF-8: no overlong forms ("C0 AF"
// is not "/"), no encoded surrogates (ED A0..BF ..), nothing above U+10FFFF. Each ill-formed
// piece becomes one U+FFFD: the longest start of a well-formed sequence that the input holds
// (a truncated sequence, say "E2 82" before a space) is one piece, and any other byte that
// cannot start or continue a sequence is a piece of its own.
#include "platform/Text.h"

namespace plat {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The continuation bytes a lead byte takes and the range its first continuation byte may
// have; the range is what rules out overlong forms, surrogates and code points past U+10FFFF.
struct Lead {
    int extra;               // continuation bytes; -1: the byte starts no sequence
    unsigned char low, high;  // allowed range of the first continuation byte
};

Lead LeadOf(unsigned char c) {
    if (c < 0x80) return {0, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {1, 0x80, 0xBF};
    if (c == 0xE0) return {2, 0xA0, 0xBF};  // below A0: overlong
    if (c == 0xED) return {2, 0x80, 0x9F};  // above 9F: a surrogate
    if (c >= 0xE1 && c <= 0xEF) return {2, 0x80, 0xBF};
    if (c == 0xF0) return {3, 0x90, 0xBF};  // below 90: overlong
    if (c >= 0xF1 && c <= 0xF3) return {3, 0x80, 0xBF};
    if (c == 0xF4) return {3, 0x80, 0x8F};  // above 8F: past U+10FFFF
    return {-1, 0, 0};                      // 80..C1 (continuation, overlong lead), F5..FF
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const Lead lead = LeadOf(c);
        if (lead.extra == 0) {
            out += static_cast<char16_t>(c);
            ++i;
            continue;
        }
        if (lead.extra < 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        char32_t cp = c & (0x3F >> lead.extra);
        size_t taken = 1;
        for (; taken <= static_cast<size_t>(lead.extra) && i + taken < text.size(); ++taken) {
            const unsigned char cc = static_cast<unsigned char>(text[i + taken]);
            const unsigned char low = taken == 1 ? lead.low : 0x80;
            const unsigned char high = taken == 1 ? lead.high : 0xBF;
            if (cc < low || cc > high) break;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (taken != static_cast<size_t>(lead.extra) + 1) {
            out += kReplacement;  // the well-formed start is one piece; the byte that broke it is read next
            i += taken;
            continue;
        }
        i += taken;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

std::string Utf32ToUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

}  // namespace plat
