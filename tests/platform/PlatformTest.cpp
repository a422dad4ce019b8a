/*
 * Checks the platform layer piece by piece: turning file-time ticks into UTC calendar fields, what
 * the real host reports about its own module and about missing or unversioned files, ANSI and
 * UTF-16 conversion of plain ASCII, and the size limit of ReadWholeFile. Each test builds its own
 * inputs, either a case table or files in a fresh TestFolder, so the tests share no state.
 */
#include <gtest/gtest.h>

#include "platform/Host.h"
#include "platform/PackageFile.h"
#include "platform/Text.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestFolder.h"

namespace {

// Tick count 0 must give the first instant of the converter's range. The raw constant must land on
// the same fields as the MakeFileTime row before it, which ties the test helper to the converter.
TEST(FileTimeTest, ConvertsToUtcCalendar) {
    struct Case {
        plat::FileTime ticks;
        plat::DateTime expected;
    } cases[] = {
        {0, {1601, 1, 1, 0, 0, 0}},
        {MakeFileTime(1970, 1, 1, 0, 0, 0), {1970, 1, 1, 0, 0, 0}},
        {MakeFileTime(2024, 2, 29, 23, 59, 58), {2024, 2, 29, 23, 59, 58}},
        {MakeFileTime(2021, 3, 1, 20, 15, 0), {2021, 3, 1, 20, 15, 0}},
        {116444736000000000ull, {1970, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        plat::DateTime d;
        ASSERT_TRUE(plat::FileTimeToDateTime(c.ticks, d));
        EXPECT_EQ(d.year, c.expected.year);
        EXPECT_EQ(d.month, c.expected.month);
        EXPECT_EQ(d.day, c.expected.day);
        EXPECT_EQ(d.hour, c.expected.hour);
        EXPECT_EQ(d.minute, c.expected.minute);
        EXPECT_EQ(d.second, c.expected.second);
    }
    plat::DateTime d;
    // A count with only the top bit set is refused with false.
    EXPECT_FALSE(plat::FileTimeToDateTime(0x8000000000000000ull, d));
}

TEST(HostTest, ReadsItsOwnModuleAndItsFiles) {
    plat::IHost& host = plat::RealHost();
    std::string self = host.ModulePath();
    ASSERT_FALSE(self.empty());
    EXPECT_NE(self.find_last_of(plat::PathSeparator()), std::string::npos);
    plat::FileTime t = 0;
    EXPECT_EQ(host.FindFileLastWrite(self, t), 0u);
    // Only a lower bound is checked, because the binary's write time depends on when it was built.
    EXPECT_GT(t, MakeFileTime(2020, 1, 1, 0, 0));
    TestFolder dir;
    EXPECT_NE(host.FindFileLastWrite(dir.File("missing.bin"), t), 0u);
    dir.Write("plain.bin", "no version here");
    plat::FileVersion v;
    EXPECT_FALSE(host.ReadFileVersion(dir.File("plain.bin"), v));
    EXPECT_FALSE(host.ReadFileVersion(dir.File("missing.bin"), v));
}

TEST(TextTest, RoundTripsThroughTheAnsiCodePage) {
    // Only ASCII is used, which every ANSI code page maps the same way, so the results do not
    // depend on the machine's settings.
    EXPECT_EQ(plat::AnsiToUtf16("Corvane Hub"), u"Corvane Hub");
    EXPECT_EQ(plat::Utf16ToAnsi(u"HubFW.bin"), "HubFW.bin");
    EXPECT_EQ(plat::WideToAnsi(L"Port_#0002"), "Port_#0002");
    EXPECT_EQ(plat::AnsiToUtf16(""), u"");
}

// A package file is read whole only up to the reader's limit: a file of exactly the limit is
// read, one byte more is refused, and nothing is left in the result.
TEST(PackageFileTest, ReadWholeFileStopsAtItsLimit) {
    TestFolder dir;
    constexpr uint64_t kLimit = 10000;  // more than one read's step
    const struct {
        uint64_t size;
        uint32_t error;
    } cases[] = {{0, 0}, {kLimit - 1, 0}, {kLimit, 0}, {kLimit + 1, plat::kErrorFileTooLarge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string bytes(static_cast<size_t>(c.size), 'k');
        dir.Write("config.ini", bytes);
        // Pre-filled so the check shows the output is replaced on success and emptied on failure,
        // and never left holding old text.
        std::string read = "stale";
        EXPECT_EQ(plat::ReadWholeFile(dir.File("config.ini"), kLimit, read), c.error);
        EXPECT_EQ(read, c.error ? std::string() : bytes);
    }
}

}  // namespace
