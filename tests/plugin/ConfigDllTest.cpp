/*
 * Pins down how CConfig_Dll reads a key=value file and answers lookups. Each test writes a
 * config.ini into a fresh TestFolder, calls LoadUserSetting, then queries with GetValue,
 * GetValueHex, GetValues or Has; the lookups only find keys after a successful load. The table
 * test fixes the line rules (split at the first =, no trimming, CRLF, a byte-order mark only at
 * the very start) and the hex conversion with its clamping. The other tests cover repeated keys,
 * the log lines caught by a CaptureResponder on the CMsg singleton, and unreadable input.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Msg.h"
#include "plugin/api/Config_Dll.h"
#include "tests/support/CaptureResponder.h"
#include "tests/support/TestFolder.h"

namespace {

// One lookup row: found is what GetValueHex must return, and hex is the value it must store; on a
// miss the output must stay as it was.
struct Lookup {
    const char* name;
    std::string file;
    std::string key;
    bool found;
    uint32_t hex;  // expected GetValueHex result when found
};

TEST(ConfigDllTest, LineRulesAndHexValues) {
    // Values are read as hex even without a prefix and clamped to the signed 32-bit range before
    // being stored. For example, "123456789" is 0x123456789, above the maximum, so it becomes
    // 0x7FFFFFFF; "-1" gives 0xFFFFFFFF; "a=b" stops at "=" and gives 0xA.
    const Lookup cases[] = {
        {"plain", "HubPID=1234\n", "HubPID", true, 0x1234},
        {"blank before = makes another key", "HubPID =1234\n", "HubPID", false, 0},
        {"blank after = stays in the value", "Port= 10\n", "Port", true, 0x10},
        {"hex with 0x", "Port=0x10\n", "Port", true, 16},
        {"hex with 0X", "Port=0X10\n", "Port", true, 16},
        {"empty value", "Level=\n", "Level", true, 0},
        {"key given twice, last wins", "Port=1\nPort=2\n", "Port", true, 2},
        {"line without =", "Port\n", "Port", true, 0},
        {"CRLF line ends", "HubVID=0A1B\r\nHubPID=1234\r\n", "HubVID", true, 0x0A1B},
        {"no final line feed", "HubVID=0A1B\nHubPID=5678", "HubPID", true, 0x5678},
        {"lone CR kept at end of file", "Port=3\r", "Port", true, 3},
        {"further = belong to the value", "Name=a=b\n", "Name", true, 0xA},
        {"section header is just a line", "[Hub]\nPort=4\n", "[Hub]", true, 0},
        {"beyond the signed range", "Big=123456789\n", "Big", true, 0x7FFFFFFF},
        {"below the signed range", "Neg=-123456789\n", "Neg", true, 0x80000000},
        {"negative", "Neg=-1\n", "Neg", true, 0xFFFFFFFF},
        {"digits up to the first other character", "Port=1g2\n", "Port", true, 1},
        {"no digits", "Port=zz\n", "Port", true, 0},
        {"leading white space skipped", "Port=\t 0x1F\n", "Port", true, 0x1F},
        {"keys are case-sensitive", "port=1\n", "Port", false, 0},
        {"empty line is an empty key", "\nPort=1\n", "", true, 0},
        {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBFHubPID=1234\n", "HubPID", true, 0x1234},
        {"byte-order mark of a later line kept", "Port=1\n\xEF\xBB\xBFLevel=2\n", "Level", false, 0},
        {"mark before an empty first line", "\xEF\xBB\xBF\nPort=1\n", "", true, 0},
        {"two bytes of a mark are kept", "\xEF\xBBPort=1\n", "Port", false, 0},
    };
    for (const Lookup& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder dir;
        dir.Write("config.ini", c.file);
        CConfig_Dll config;
        ASSERT_TRUE(config.LoadUserSetting(dir.File("config.ini")));
        // The sentinel shows whether GetValueHex wrote the output at all.
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(config.GetValueHex(c.key, value), c.found);
        EXPECT_EQ(value, c.found ? c.hex : 0xDEADBEEF);
    }
}

TEST(ConfigDllTest, TextValuesKeepTheirBlanks) {
    TestFolder dir;
    // The CR of the CRLF is dropped, but the blanks around the value are kept.
    dir.Write("config.ini", "FirmwareName= My Hub \r\nHubFWName=fw.bin\n");
    CConfig_Dll config;
    ASSERT_TRUE(config.LoadUserSetting(dir.File("config.ini")));
    std::string value;
    ASSERT_TRUE(config.GetValue("FirmwareName", value));
    EXPECT_EQ(value, " My Hub ");
}

TEST(ConfigDllTest, RepeatedKeysKeepEveryValueInOrder) {
    TestFolder dir;
    dir.Write("config.ini", "Fault=WriteFlash:3:stall\nPort=1\nFault=FWReset:1:stay\n");
    CConfig_Dll config;
    ASSERT_TRUE(config.LoadUserSetting(dir.File("config.ini")));
    // GetValues keeps file order across the line between the two, and an absent key gives an empty
    // list rather than a failure.
    EXPECT_EQ(config.GetValues("Fault"), (std::vector<std::string>{"WriteFlash:3:stall", "FWReset:1:stay"}));
    EXPECT_TRUE(config.GetValues("Level").empty());
    EXPECT_TRUE(config.Has("Port"));
    EXPECT_FALSE(config.Has("Level"));
}

TEST(ConfigDllTest, MissingFilesAndKeysAreLogged) {
    CaptureResponder capture;
    // Registered before the calls so their log lines are captured. It is removed before the
    // checks, while capture still lives, so the singleton keeps no pointer to it.
    CMsg::GetInstance()->AddResponder(&capture);
    TestFolder dir;
    CConfig_Dll config;
    EXPECT_FALSE(config.LoadUserSetting(dir.File("config.ini")));
    // A folder under the file's name fails like a missing file and logs the same text.
    std::filesystem::create_directory(dir.File("folder.ini"));
    EXPECT_FALSE(config.LoadUserSetting(dir.File("folder.ini")));
    std::string text;
    uint32_t number = 5;
    // No load has succeeded, so both lookups fail and number keeps its value.
    EXPECT_FALSE(config.GetValue("HubFWName", text));
    EXPECT_FALSE(config.GetValueHex("HubVID", number));
    EXPECT_EQ(number, 5u);
    CMsg::GetInstance()->RemoveAllResponders();
    EXPECT_TRUE(capture.Has("CConfig_Dll::LoadUserSetting", "File is not exist,strPath is " + dir.File("config.ini") + "\n"));
    EXPECT_TRUE(capture.Has("CConfig_Dll::LoadUserSetting", "File is not exist,strPath is " + dir.File("folder.ini") + "\n"));
    EXPECT_TRUE(capture.Has("CConfig_Dll::GetValue", "Can not find suit HubFWName value\n"));
    EXPECT_TRUE(capture.Has("CConfig_Dll::GetValueHex", "Can not find suit HubVID value\n"));
}

TEST(ConfigDllTest, BinaryGarbageIsReadWithoutHarm) {
    TestFolder dir;
    std::string garbage;
    // Multiplying by the odd 131 permutes the byte values mod 256, so each run of 256 holds every
    // byte, NUL, CR, LF and = included. For example, i = 0 gives 7 and i = 1 gives 138.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 131 + 7) & 0xFF);
    dir.Write("config.ini", garbage);
    CConfig_Dll config;
    EXPECT_TRUE(config.LoadUserSetting(dir.File("config.ini")));
    uint32_t value = 0;
    // The answer is not checked; the test asks only that loading and the lookup return.
    config.GetValueHex("HubVID", value);
}

}  // namespace
