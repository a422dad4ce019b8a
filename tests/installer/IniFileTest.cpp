// CIniFile: the installer's line rules and decimal numbers.
#include <gtest/gtest.h>

#include "installer/core/IniFile.h"
#include "tests/support/TestFolder.h"

namespace {

TEST(IniFileTest, LinesSplitAtTheFirstEqualsWithNothingTrimmed) {
    TestFolder dir;
    dir.Write("config.ini",
              "PackageVersion=1.2=beta\r\n"
              "LogoType=2\n"
              " Spaced = 7 \r\n"
              "no equals sign\n"
              "Dup=first\nDup=second\n"
              "key=lower\nKEY=upper\r\n"
              "Lone\rCR=x\n"
              "Last=no line end");
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFile(dir.File("config.ini")));
    struct Case { const char* key; const char* value; } cases[] = {
        {"PackageVersion", "1.2=beta"}, {"LogoType", "2"}, {" Spaced ", " 7 "}, {"", "no equals sign"},
        {"Dup", "second"}, {"key", "lower"}, {"KEY", "upper"}, {"Lone\rCR", "x"}, {"Last", "no line end"}};
    for (const Case& c : cases) {
        std::string value;
        EXPECT_TRUE(ini.GetString(c.key, value)) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    std::string kept = "default";
    EXPECT_FALSE(ini.GetString("Spaced", kept));
    EXPECT_EQ(kept, "default");
}

TEST(IniFileTest, NumbersAreDecimalWithOptionalSign) {
    TestFolder dir;
    dir.Write("config.ini", "a=12abc\nb=-7\nc=+3\nd=x1\ne=0x10\nf= 5\ng=\nh=99999999999\ni=-99999999999\n");
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFile(dir.File("config.ini")));
    struct Case { const char* key; int value; } cases[] = {
        {"a", 12}, {"b", -7}, {"c", 3}, {"d", 0}, {"e", 0}, {"f", 0}, {"g", 0}, {"h", INT32_MAX}, {"i", INT32_MIN}};
    for (const Case& c : cases) {
        int value = 42;
        EXPECT_TRUE(ini.GetInt(c.key, value)) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    int kept = 42;
    EXPECT_FALSE(ini.GetInt("missing", kept));
    EXPECT_EQ(kept, 42);
}

TEST(IniFileTest, AByteOrderMarkAtTheStartIsSkipped) {
    struct Case { const char* name; std::string bytes; const char* firstKey; } cases[] = {
        {"mark", "\xEF\xBB\xBFPackageVersion=1.10\r\nLogoType=2\r\n", "PackageVersion"},
        {"no mark", "PackageVersion=1.10\r\nLogoType=2\r\n", "PackageVersion"},
        {"mark later stays", "LogoType=2\r\n\xEF\xBB\xBFPackageVersion=1.10\r\n", "\xEF\xBB\xBFPackageVersion"},
        {"half a mark stays", "\xEF\xBBPackageVersion=1.10\r\nLogoType=2\r\n", "\xEF\xBBPackageVersion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder dir;
        dir.Write("config.ini", c.bytes);
        CIniFile ini;
        ASSERT_TRUE(ini.LoadFile(dir.File("config.ini")));
        std::string value;
        EXPECT_TRUE(ini.GetString(c.firstKey, value));
        EXPECT_EQ(value, "1.10");
        int logo = 0;
        EXPECT_TRUE(ini.GetInt("LogoType", logo));
        EXPECT_EQ(logo, 2);
    }
    TestFolder dir;
    dir.Write("config.ini", "\xEF\xBB\xBF");
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFile(dir.File("config.ini")));
    std::string value;
    EXPECT_FALSE(ini.GetString("", value));  // nothing but the mark: no line at all
}

TEST(IniFileTest, AFolderOfTheNameOrNoFileLoadsNothing) {
    TestFolder dir;
    dir.Write("config.ini/inside", "SupportRomCode=1\n");
    CIniFile ini;
    EXPECT_FALSE(ini.LoadFile(dir.File("config.ini")));
    EXPECT_FALSE(ini.LoadFile(dir.File("missing.ini")));
    int value = 0;
    EXPECT_FALSE(ini.GetInt("SupportRomCode", value));
}

}  // namespace
