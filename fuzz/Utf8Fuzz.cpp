// The UTF-8 codec: bytes decode exactly as Unicode's table of well-formed sequences says
// (each maximal ill-formed piece one U+FFFD: no overlong form, encoded surrogate or code point
// past U+10FFFF gets through), well-formed text survives the round trip byte for byte, and
// UTF-16 survives the way back with only its lone surrogates replaced.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Text.h"

namespace {

// Unicode's table of well-formed UTF-8 byte sequences: per row, the range of each byte.
struct Row {
    int length;
    unsigned char low[4], high[4];
};
constexpr Row kWellFormed[] = {
    {1, {0x00}, {0x7F}},
    {2, {0xC2, 0x80}, {0xDF, 0xBF}},
    {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
    {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
    {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
    {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
    {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
};

// The expected decoding, and whether the bytes were well-formed throughout.
std::u16string Expected(const std::string& bytes, bool& wellFormed) {
    std::u16string out;
    wellFormed = true;
    size_t i = 0;
    while (i < bytes.size()) {
        int longest = 0;  // the longest start of a well-formed sequence found here
        for (const Row& row : kWellFormed) {
            int n = 0;
            while (n < row.length && i + n < bytes.size()) {
                const unsigned char c = static_cast<unsigned char>(bytes[i + n]);
                if (c < row.low[n] || c > row.high[n]) break;
                ++n;
            }
            if (n == row.length) {
                char32_t cp = row.length == 1 ? static_cast<unsigned char>(bytes[i])
                                              : static_cast<unsigned char>(bytes[i]) & (0x7F >> row.length);
                for (int k = 1; k < row.length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
                if (cp >= 0x10000) {
                    out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                    out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    out += static_cast<char16_t>(cp);
                }
                longest = -row.length;
                break;
            }
            if (n > longest) longest = n;
        }
        if (longest < 0) {
            i += static_cast<size_t>(-longest);
            continue;
        }
        wellFormed = false;
        out += u'\uFFFD';
        i += longest == 0 ? 1 : static_cast<size_t>(longest);
    }
    return out;
}

// UTF-16 with each lone surrogate replaced by U+FFFD.
std::u16string Scrubbed(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += c;
            out += text[++i];
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += u'\uFFFD';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Bytes -> UTF-16.
    bool wellFormed = false;
    const std::u16string expected = Expected(bytes, wellFormed);
    const std::u16string decoded = plat::Utf8ToUtf16(bytes);
    fuzz::Check(decoded == expected, "Utf8ToUtf16(" + fuzz::Printable(bytes) + ") = " + fuzz::Printable(decoded) +
                                         ", expected " + fuzz::Printable(expected));
    fuzz::Check(plat::AnsiToUtf16(bytes) == decoded, "AnsiToUtf16 differs from Utf8ToUtf16 (UTF-8 code page)");
    // Well-formed text comes back byte for byte; anything else comes back well-formed.
    const std::string again = plat::Utf16ToUtf8(decoded);
    if (wellFormed) fuzz::Check(again == bytes, "well-formed " + fuzz::Printable(bytes) + " came back as " + fuzz::Printable(again));
    fuzz::Check(plat::Utf8ToUtf16(again) == decoded, "the re-encoding of " + fuzz::Printable(bytes) + " decodes differently");

    // The same bytes read as UTF-16 units -> UTF-8 -> UTF-16.
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const std::string encoded = plat::Utf16ToUtf8(units);
    bool encodedWellFormed = false;
    Expected(encoded, encodedWellFormed);
    fuzz::Check(encodedWellFormed, "Utf16ToUtf8(" + fuzz::Printable(units) + ") is ill-formed: " + fuzz::Printable(encoded));
    fuzz::Check(plat::Utf8ToUtf16(encoded) == Scrubbed(units),
                "UTF-16 " + fuzz::Printable(units) + " did not survive the round trip");
    fuzz::Check(plat::Utf16ToAnsi(units) == encoded, "Utf16ToAnsi differs from Utf16ToUtf8 (UTF-8 code page)");
    return 0;
}
