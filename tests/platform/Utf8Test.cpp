// The UTF-8 codec: only well-formed sequences decode; everything else becomes U+FFFD.
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

TEST(Utf8Test, DecodesWellFormedAndReplacesEachIllFormedPiece) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    // The table fixes how many replacements a bad input gives. A lead byte followed by a proper
    // but cut-off prefix becomes one U+FFFD, as in the "truncated" rows. A byte the sequence
    // cannot continue with, and every byte that can start nothing, each give their own U+FFFD, so
    // the three-byte overlong row gives three.
    const Case cases[] = {
        {"ASCII", "Hub, rev B", u"Hub, rev B"},
        {"two, three and four bytes", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE6\x97\xA5 \xF0\x9F\x98\x80",
         u"\u0141\u00F3d\u017A \u65E5 \U0001F600"},
        {"edges of each length", std::string("\x00\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF", 16),
         std::u16string(u"\0\x7F" u"\u0080\u07FF\u0800\uFFFF\U0010FFFF", 8)},
        {"overlong slash C0 AF", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong slash E0 80 AF", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong slash F0 80 80 AF", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong NUL C1 80", "a\xC1\x80z", u"a\uFFFD\uFFFDz"},
        {"high surrogate ED A0 80", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"low surrogate ED BF BF", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"last before the surrogates ED 9F BF", "\xED\x9F\xBF", u"\uD7FF"},
        {"past U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bytes that start nothing", "\x80\xBF\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at the end", "ok\xE2\x82", u"ok\uFFFD"},
        {"truncated before ASCII", "\xF0\x9F\x98 x", u"\uFFFD x"},
        {"truncated before a lead", "\xE2\x82\xC3\xA9", u"\uFFFD\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat::Utf8ToUtf16(c.bytes), c.text);
    }
}

TEST(Utf8Test, EncodesAndRoundTrips) {
    const std::u16string texts[] = {u"", u"Corvane Hub", u"\u0141\u00F3d\u017A_\u65E5\u672C", u"\U0001F600 \U0010FFFF",
                                    std::u16string(u"nul\0inside", 10)};
    for (const std::u16string& t : texts) EXPECT_EQ(plat::Utf8ToUtf16(plat::Utf16ToUtf8(t)), t);
    // Lone surrogates of UTF-16 cannot be encoded.
    EXPECT_EQ(plat::Utf16ToUtf8(u"a\xD800" u"b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(plat::Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    // Whatever the bytes, the decoded text encodes as valid UTF-8 that decodes to the same text.
    std::string every;
    // Every byte value appears once. The text is decoded twice over, so a sequence cut at the end
    // of the first copy runs into the start of the second.
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    const std::u16string decoded = plat::Utf8ToUtf16(every + every);
    // Passes only if decoding never produces a lone surrogate, since encoding would turn one into
    // a replacement character and the text would change.
    EXPECT_EQ(plat::Utf8ToUtf16(plat::Utf16ToUtf8(decoded)), decoded);
}

}  // namespace
