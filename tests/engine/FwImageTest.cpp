// The image reader and the version stored in an image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin/engine/FwFinder.h"
#include "plugin/engine/HubDev.h"
#include "tests/support/CaptureResponder.h"
#include "tests/support/TestFolder.h"
#include "common/Msg.h"
#include "platform/Host.h"

namespace {

// An image of `size` bytes of 0xEE with the given bytes placed.
std::vector<uint8_t> Image(size_t size, std::initializer_list<std::pair<uint32_t, uint8_t>> bytes) {
    std::vector<uint8_t> image(size, 0xEE);
    for (auto [at, value] : bytes)
        if (at < size) image[at] = value;
    return image;
}

}  // namespace

TEST(FwImageTest, GetVersionFromBufFollowsTheSelectorAndTheKernelFlag) {
    // Each version field holds its own value, so the answer shows where it was read.
    auto withSelector = [](uint8_t hi, uint8_t lo, size_t size = 0x8000) {
        return Image(size, {{0x7EF9, 0x0A}, {0x7EFA, 0x01}, {0x7EFB, hi}, {0x7EFC, lo}, {0x7F52, 0x0B},
                            {0x7F53, 0x02}, {0x7F5E, 0x01}, {0x7F5F, 0x23}, {0x7F6E, 0x0D}, {0x7F6F, 0x04}});
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        int kernelFlag;
        bool ok;
        uint16_t version;
    };
    const Case cases[] = {
        {"selector 6551", withSelector(0x65, 0x51), 0, true, 0x0B02},
        {"selector 6560", withSelector(0x65, 0x60), 0, true, 0x0D04},
        {"selector 5165 (bytes reversed)", withSelector(0x51, 0x65), 0, true, 0x0123},
        {"kernel flag, selector 6551", withSelector(0x65, 0x51), 1, true, 0x0A01},
        {"kernel flag, any nonzero value", withSelector(0x65, 0x60), -5, true, 0x0A01},
        {"0x7F00 bytes, kernel flag", withSelector(0, 0, 0x7F00), 1, true, 0x0A01},
        {"0x7F00 bytes, no flag", withSelector(0, 0, 0x7F00), 0, false, 0},
        {"ends with the default version", withSelector(0, 0, 0x7F60), 0, true, 0x0123},
        {"one byte short of the default version", withSelector(0, 0, 0x7F5F), 0, false, 0},
        {"ends inside the selector", withSelector(0x65, 0x51, 0x7EFC), 0, false, 0},
        {"ends inside the kernel version", withSelector(0, 0, 0x7EFA), 1, false, 0},
        {"empty", {}, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHubDev dev;
        dev.SetFwBuf(c.image);
        uint16_t version = 0;
        EXPECT_EQ(dev.GetVersionFromBuf(&version, c.kernelFlag), c.ok);
        EXPECT_EQ(version, c.version);
    }
    // Only the hub classes with an image format read a version.
    CUSBDev plain;
    plain.SetFwBuf(withSelector(0x65, 0x51));
    uint16_t version = 0;
    EXPECT_FALSE(plain.GetVersionFromBuf(&version, 0));
}

TEST(FwImageTest, LoadFwbin2BufReadsTheWholeFileOrLeavesTheBufferAlone) {
    CaptureResponder log;
    CMsg::GetInstance()->AddResponder(&log);
    TestFolder folder;
    std::string binary("\x00\x1A\r\n\xFF", 5);
    folder.Write("fw.bin", binary);
    folder.Write("empty.bin", "");
    std::filesystem::create_directory(folder.File("folder.bin"));
    const std::vector<uint8_t> untouched = {9, 9};
    const std::vector<uint8_t> whole = {0x00, 0x1A, 0x0D, 0x0A, 0xFF};
    struct Case {
        std::string file;
        bool ok;
        std::vector<uint8_t> bytes;
        const char* last;
        uint64_t bound = CHubFwFinder::kMaxImageSize;  // the largest image accepted
    };
    std::vector<Case> cases = {
        {"fw.bin", true, whole, "load fw to buf return success.\n"},
        {"empty.bin", false, untouched, "load fw to buf return failed.\n"},
        {"missing.bin", false, untouched, "load fw to buf return failed.\n"},
        {"folder.bin", false, untouched, "load fw to buf return failed.\n"},
        {"fw.bin", true, whole, "load fw to buf return success.\n", 5},      // exactly the bound
        {"fw.bin", false, untouched, "load fw to buf return failed.\n", 4},  // one byte past it
    };
    if (plat::PathSeparator() == '/') {
        // Where links and sparse files are cheap: a link to an endless device, and a file one
        // byte past the flash address space that holds no data (never read into memory).
        std::filesystem::create_symlink("/dev/zero", folder.File("zero.bin"));
        cases.push_back({"zero.bin", false, untouched, "load fw to buf return failed.\n"});
        folder.Write("huge.bin", "");
        std::filesystem::resize_file(folder.File("huge.bin"), CHubFwFinder::kMaxImageSize + 1);
        cases.push_back({"huge.bin", false, untouched, "load fw to buf return failed.\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " bound " + std::to_string(c.bound));
        log = CaptureResponder();
        CHubFwFinder finder(folder.File(c.file), c.bound);
        std::vector<uint8_t> buf = untouched;
        EXPECT_EQ(finder.LoadFwbin2Buf(buf), c.ok);
        EXPECT_EQ(buf, c.bytes);
        EXPECT_TRUE(log.Has("CHubFwFinder::LoadFwbin2Buf", "Current fw path is " + folder.File(c.file) + ".\n"));
        EXPECT_TRUE(log.Has("CHubFwFinder::LoadFwbin2Buf", c.last));
    }
    CMsg::GetInstance()->RemoveAllResponders();
}

TEST(FwImageTest, TheDeviceOwnsOneFinderAtATime) {
    CHubDev dev;
    EXPECT_EQ(dev.GetFwFinder(), nullptr);
    dev.CreateFwFinder("a.bin");
    dev.CreateFwFinder("b.bin");  // the first one is deleted (the leak checker would see it)
    auto* finder = dynamic_cast<CHubFwFinder*>(dev.GetFwFinder());
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->GetPath(), "b.bin");
    // The image is written from flash base 0: the whole 32-bit address space, no more.
    EXPECT_EQ(finder->GetMaxSize(), 0xFFFFFFFFull);
}
