/*
 * Exercises sim::EmulatedHub, an emulated hub that answers control requests on a
 * sim::VirtualClock, so timing is checked without real waiting. Each test builds a hub from
 * BaseConfig through the fixture's Make, which replaces the previous hub. It then talks to the hub
 * with the HubScene helpers (Out, In, Status, SetMode, Erase, WriteImage, Verify, FwReset,
 * Reset2Flash) and inspects its state through accessors such as Flash, InRomCode and
 * RunningVersion. Resets and bus events happen on the clock, so a test advances it with Settle
 * before the hub answers again. The tests cover the request table, the erase sequence and NOR
 * writes, the boot check, dual banks, scripted faults, suspend, timeouts and saved state.
 */
#include "sim/hub/EmulatedHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "tests/sim/hub/HubScene.h"
#include "tests/support/TestFolder.h"

namespace {

using namespace hubtest;
using sim::HubResult;
using Bytes = std::vector<uint8_t>;

// romPid differs from pid so ActivePid tells ROM code from flash firmware. The flash is exactly
// the image's size, so an erase leaves 0x20000 bytes of 0xFF, and suspend is off so idle time
// between requests never suspends the hub.
sim::HubConfig BaseConfig() {
    sim::HubConfig c;
    c.pid = 0x5411;
    c.romPid = 0x5410;
    c.image = sim::MakeFirmwareImage(0x0123, 0x20000);
    c.flashSize = 0x20000;
    c.suspendEnabled = false;
    return c;
}

class HubTest : public testing::Test {
protected:
    // Replaces any earlier hub, so a reference from an earlier call must not be used after the
    // next one.
    sim::EmulatedHub& Make(sim::HubConfig config = BaseConfig()) {
        m_hub = std::make_unique<sim::EmulatedHub>(clock, std::move(config));
        return *m_hub;
    }
    // Lets any reset run to its end.
    void Settle() { clock.Sleep(10000); }

    sim::VirtualClock clock;
    std::unique_ptr<sim::EmulatedHub> m_hub;
};

// ---- the requests and their replies --------------------------------------------------------

enum class Prep { None, Mode1, I2C };
// One request and its expected outcome. The 0x80 bit of type makes it an IN request, and prep
// first puts the hub in vendor mode 1, for I2C also configuring the bus.
struct Row {
    const char* what;
    Prep prep;
    uint8_t type, request;
    uint16_t value, index;
    Bytes out;          // OUT data stage
    uint16_t inLength;  // IN data stage
    HubResult expect;
    Bytes reply;        // checked for IN requests that succeed
};

// Two fixed bytes, the count byte, then n data bytes. For example, BlockPayload(2, 2) is {0, 1, 2,
// 0, 1}, and a count unlike n makes a disagreeing block.
Bytes BlockPayload(uint8_t n, uint8_t count) {
    Bytes b = {0x00, 0x01, count};
    for (uint8_t i = 0; i < n; ++i) b.push_back(i);
    return b;
}

// Flash addresses put bits 0-15 in wValue and bits 16-31 in wIndex. For example, wValue 0xF000
// with wIndex 1 is 0x1F000, whose 4096 bytes end exactly at the 0x20000 flash end, while 0xF001
// runs one byte past it. Reads are capped at 4096 bytes and block writes at 61.
const Row kRows[] = {
    {"vendor mode with the maker's ID", Prep::None, kOut, 0x02, 1, kMaker, {}, 0, HubResult::Ok, {}},
    {"vendor mode with another vendor ID", Prep::None, kOut, 0x02, 1, 0x1234, {}, 0, HubResult::Stall, {}},
    {"register read outside vendor mode", Prep::None, kIn, 0x0D, 0, 0xD800, {}, 1, HubResult::Stall, {}},
    {"register read", Prep::Mode1, kIn, 0x0D, 0, 0xD800, {}, 1, HubResult::Ok, {0x40}},
    {"register write outside vendor mode", Prep::None, kOut, 0x0E, 0, 0xD820, {1}, 0, HubResult::Stall, {}},
    {"register read past the register space", Prep::Mode1, kIn, 0x0D, 0, 0xFFFF, {}, 2, HubResult::Stall, {}},
    {"flash read outside vendor mode", Prep::None, kIn, 0xD8, 0, 0, {}, 4, HubResult::Stall, {}},
    {"flash read of 4097 bytes", Prep::Mode1, kIn, 0xD8, 0, 0, {}, 4097, HubResult::Stall, {}},
    {"flash read of the last 4096 bytes", Prep::Mode1, kIn, 0xD8, 0xF000, 0x0001, {}, 4096, HubResult::Ok, {}},
    {"flash read past the end", Prep::Mode1, kIn, 0xD8, 0xF001, 0x0001, {}, 4096, HubResult::Stall, {}},
    {"flash write of 0 bytes", Prep::Mode1, kOut, 0xC8, 0, 0, {}, 0, HubResult::Stall, {}},
    {"flash write outside vendor mode", Prep::None, kOut, 0xC8, 0, 0, {0}, 0, HubResult::Stall, {}},
    {"erase without the register set-up", Prep::Mode1, kOut, 0xE8, 0, 0, {}, 0, HubResult::Stall, {}},
    {"self-check of the factory image", Prep::Mode1, kOut, 0xD9, 1, 0, {}, 0, HubResult::Ok, {}},
    {"self-check outside vendor mode", Prep::None, kOut, 0xD9, 1, 0, {}, 0, HubResult::Stall, {}},
    {"firmware reset with option 2 on a standard hub", Prep::None, kOut, 0x00, 2, 0, {}, 0, HubResult::Stall, {}},
    {"firmware reset", Prep::None, kOut, 0x00, 0, 0, {}, 0, HubResult::Ok, {}},
    {"reset to flash with another wValue", Prep::None, kOut, 0xE9, 0x0100, 0, {}, 0, HubResult::Stall, {}},
    {"reset to flash", Prep::None, kOut, 0xE9, 0x0101, 0, {}, 0, HubResult::Ok, {}},
    {"download slave address", Prep::None, kOut, 0x08, 0x5002, 0, {}, 0, HubResult::Ok, {}},
    {"block write of 61 bytes", Prep::None, kOut, 0xDC, 0x0201, 0, BlockPayload(61, 61), 0, HubResult::Ok, {}},
    {"block write of 62 bytes", Prep::None, kOut, 0xDC, 0x0201, 0, BlockPayload(62, 62), 0, HubResult::Stall, {}},
    {"block write whose count disagrees", Prep::None, kOut, 0xDC, 0x0201, 0, BlockPayload(3, 5), 0, HubResult::Stall, {}},
    {"block read of 256 bytes", Prep::None, kIn, 0xEC, 0x0201, 0, {}, 256, HubResult::Stall, {}},
    {"I2C configuration", Prep::None, kOut, 0xF6, 0x1234, 0x8085, {}, 0, HubResult::Ok, {}},
    {"I2C configuration without bit 15", Prep::None, kOut, 0xF6, 0x1234, 0x0085, {}, 0, HubResult::Stall, {}},
    {"I2C write before configuration", Prep::None, kOut, 0xC6, 0, 0x0050, {1}, 0, HubResult::Stall, {}},
    {"I2C read of the blank EEPROM", Prep::I2C, kIn, 0xD6, 0x0010, 0x0050, {}, 2, HubResult::Ok, {0xFF, 0xFF}},
    {"I2C read of an absent device", Prep::I2C, kIn, 0xD6, 0, 0x0051, {}, 1, HubResult::Stall, {}},
    {"I2C read past the EEPROM", Prep::I2C, kIn, 0xD6, 0x00FF, 0x0050, {}, 2, HubResult::Stall, {}},
    {"device descriptor", Prep::None, 0x80, 0x06, 0x0100, 0, {}, 18, HubResult::Ok,
     {18, 1, 0x10, 0x02, 0x09, 0, 2, 64, 0x8A, 0x2E, 0x11, 0x54, 0x00, 0x01, 0, 0, 0, 1}},
    {"device descriptor, first 8 bytes", Prep::None, 0x80, 0x06, 0x0100, 0, {}, 8, HubResult::Ok,
     {18, 1, 0x10, 0x02, 0x09, 0, 2, 64}},
    {"language IDs", Prep::None, 0x80, 0x06, 0x0300, 0, {}, 255, HubResult::Ok, {4, 3, 0x09, 0x04}},
    {"hub string 0x34", Prep::None, 0x80, 0x06, 0x0334, 0, {}, 255, HubResult::Ok,
     {14, 3, 'V', 0, 'X', 0, ' ', 0, 'H', 0, 'U', 0, 'B', 0}},
    {"another string", Prep::None, 0x80, 0x06, 0x0305, 0, {}, 255, HubResult::Stall, {}},
    {"unknown vendor request", Prep::None, kOut, 0x77, 0, 0, {}, 0, HubResult::Stall, {}},
    {"status request in the OUT direction", Prep::None, kOut, 0x09, 0, 0, {}, 0, HubResult::Stall, {}},
    {"status with wValue 1", Prep::None, kIn, 0x09, 1, 0, {}, 20, HubResult::Stall, {}},
    {"status with wIndex 1", Prep::None, kIn, 0x09, 0, 1, {}, 20, HubResult::Stall, {}},
    {"status read of 19 bytes", Prep::None, kIn, 0x09, 0, 0, {}, 19, HubResult::Stall, {}},
    {"vendor mode 2", Prep::None, kOut, 0x02, 2, kMaker, {}, 0, HubResult::Stall, {}},
    {"firmware reset with wIndex 1", Prep::None, kOut, 0x00, 0, 1, {}, 0, HubResult::Stall, {}},
    {"reset to flash with wIndex 1", Prep::None, kOut, 0xE9, 0x0101, 1, {}, 0, HubResult::Stall, {}},
    {"self-check with wIndex 1", Prep::Mode1, kOut, 0xD9, 1, 1, {}, 0, HubResult::Stall, {}},
};

TEST_F(HubTest, RequestTable) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        // A new hub per row, so no row's mode or I2C set-up reaches the next.
        sim::EmulatedHub& hub = Make();
        if (row.prep != Prep::None) {
            ASSERT_EQ(SetMode(hub, 1), HubResult::Ok);
        }
        if (row.prep == Prep::I2C) {
            // wIndex has bit 15 set, which the I2C configuration requires.
            ASSERT_EQ(Out(hub, 0xF6, 0x0102, 0x8083), HubResult::Ok);
        }
        if (row.type & 0x80) {
            Reply r = In(hub, row.request, row.value, row.index, row.inLength, row.type);
            EXPECT_EQ(r.result, row.expect);
            if (r.result == HubResult::Ok && !row.reply.empty()) {
                EXPECT_EQ(r.data, row.reply);
            }
            if (r.result != HubResult::Ok) {
                // A refused IN request returns no data.
                EXPECT_TRUE(r.data.empty());
            }
        } else {
            EXPECT_EQ(Out(hub, row.request, row.value, row.index, row.out), row.expect);
        }
        // Every request, refused ones included, is logged with its fields and result.
        std::vector<sim::HubRequestRecord> log = hub.Requests();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().bRequest, row.request);
        EXPECT_EQ(log.back().wValue, row.value);
        EXPECT_EQ(log.back().wIndex, row.index);
        EXPECT_EQ(log.back().result, row.expect);
    }
}

TEST_F(HubTest, StatusRecordBits) {
    struct Case {
        bool dualBank, selfCheck, romCode;
    } cases[] = {{false, true, false}, {true, false, false}, {false, false, true}};
    for (const Case& c : cases) {
        sim::HubConfig config = BaseConfig();
        config.dualBank = c.dualBank;
        config.selfCheck = c.selfCheck;
        config.romCode = c.romCode;
        sim::EmulatedHub& hub = Make(config);
        Reply r = Status(hub);
        ASSERT_EQ(r.result, HubResult::Ok);
        ASSERT_EQ(r.data.size(), 20u);
        // Byte 7 bit 7 marks dual bank, byte 13 bit 1 the self-check, and byte 15 bit 1 flash
        // firmware rather than ROM code.
        EXPECT_EQ((r.data[7] & 0x80) != 0, c.dualBank);
        EXPECT_EQ((r.data[13] & 0x02) != 0, c.selfCheck);
        EXPECT_EQ((r.data[15] & 0x02) != 0, !c.romCode);
        // High byte first: the bytes 0x01 and 0x23 give 0x0123, the image's version, while ROM
        // code reports 0.
        uint16_t version = static_cast<uint16_t>(r.data[10] << 8 | r.data[11]);
        EXPECT_EQ(version, c.romCode ? 0 : 0x0123);
        EXPECT_EQ(hub.ActivePid(), c.romCode ? 0x5410 : 0x5411);
    }
}

TEST_F(HubTest, BlockAndI2CDataRoundTrip) {
    sim::EmulatedHub& hub = Make();
    // Header 00 01 with count 3, then AA BB CC. The read with wIndex 0x0101 starts at the second
    // written byte, and its third byte lies past what was written, so it reads 00.
    ASSERT_EQ(Out(hub, 0xDC, 0x0201, 0, {0x00, 0x01, 3, 0xAA, 0xBB, 0xCC}), HubResult::Ok);
    EXPECT_EQ(In(hub, 0xEC, 0x0201, 0x0101, 3).data, (Bytes{0xBB, 0xCC, 0x00}));
    EXPECT_EQ(In(hub, 0xEC, 0x0102, 0x0100, 1).data, Bytes{0x00});  // another selector pair

    ASSERT_EQ(Out(hub, 0xF6, 0x0102, 0x8083), HubResult::Ok);
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // crosses an 8-byte EEPROM page
    uint64_t before = clock.NowMs();
    ASSERT_EQ(Out(hub, 0xC6, 0x0005, 0x0050, data), HubResult::Ok);
    // Addresses 5 to 14 span two 8-byte pages, 5-7 and 8-14, so two write cycles pass on the
    // clock.
    EXPECT_GE(clock.NowMs() - before, 10u);  // two page write cycles
    EXPECT_EQ(In(hub, 0xD6, 0x0005, 0x0050, 10).data, data);

    // A restart keeps the EEPROM but forgets the bus configuration.
    ASSERT_EQ(FwReset(hub), HubResult::Ok);
    // Lets the restart finish before the EEPROM is read.
    Settle();
    EXPECT_EQ(In(hub, 0xD6, 0x0005, 0x0050, 1).result, HubResult::Stall);
    Bytes eeprom = hub.Eeprom();
    EXPECT_EQ(Bytes(eeprom.begin() + 5, eeprom.begin() + 15), data);
}

// ---- erase sequence, NOR flash and self-check ----------------------------------------------

TEST_F(HubTest, EraseNeedsEveryStepOfItsSequence) {
    // Each listed step of the helper's erase sequence is left out in turn; the erase must then
    // stall and the flash must not change.
    for (int skip : {2, 3, 4, 6, 7}) {
        SCOPED_TRACE(skip);
        sim::EmulatedHub& hub = Make();
        Bytes before = hub.Flash();
        EXPECT_EQ(Erase(hub, clock, skip), HubResult::Stall);
        EXPECT_EQ(hub.Flash(), before);
    }
    // An erase request with a nonzero wValue or wIndex is refused the same way.
    for (auto [value, index] : {std::pair<uint16_t, uint16_t>{1, 0}, {0, 1}}) {
        sim::EmulatedHub& hub = Make();
        Bytes before = hub.Flash();
        EXPECT_EQ(Erase(hub, clock, 0, value, index), HubResult::Stall) << value << " " << index;
        EXPECT_EQ(hub.Flash(), before);
    }
    sim::EmulatedHub& hub = Make();
    EXPECT_EQ(Erase(hub, clock), HubResult::Ok);
    // The whole 0x20000 bytes read as erased.
    EXPECT_EQ(hub.Flash(), Bytes(0x20000, 0xFF));
    EXPECT_EQ(Out(hub, 0xE8, 0, 0), HubResult::Stall) << "the enable bit clears when the erase is done";
}

TEST_F(HubTest, NorWritesOnlyClearBitsAndTheSelfCheckSeesIt) {
    sim::EmulatedHub& hub = Make();
    ASSERT_EQ(Erase(hub, clock), HubResult::Ok);
    Bytes image = sim::MakeFirmwareImage(0x0200, 0x14000);
    ASSERT_EQ(WriteImage(hub, image), HubResult::Ok);
    Bytes flash = hub.Flash();
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + image.size()), image);
    EXPECT_EQ(Bytes(image.begin() + 0x12000, image.begin() + 0x12004),
              In(hub, 0xD8, 0x2000, 0x0001, 4).data);  // address bits 16-31 in wIndex
    EXPECT_EQ(Verify(hub), HubResult::Ok);

    // A second write without an erase: the cells read old AND new.
    Bytes other(4096, 0x0F);
    ASSERT_EQ(Out(hub, 0xC8, 0x1000, 0, other), HubResult::Ok);
    Reply back = In(hub, 0xD8, 0x1000, 0, 4096);
    // A NOR cell only goes from 1 to 0, so each byte reads old AND 0x0F; for example, an image
    // byte 0xA5 would read 0x05.
    for (size_t i = 0; i < other.size(); ++i) ASSERT_EQ(back.data[i], image[0x1000 + i] & 0x0F) << i;
    // The self-check now finds flash unlike what was sent.
    EXPECT_EQ(Verify(hub), HubResult::Stall);

    // The boot code refuses the corrupted image: the hub comes back in ROM code.
    ASSERT_EQ(Reset2Flash(hub), HubResult::Ok);
    Settle();
    EXPECT_TRUE(hub.InRomCode());
}

// A single-bank hub runs its firmware from the flash the host would change: every erase or
// write it carries out there counts. A dual-bank hub changes only its spare bank; ROM code
// runs from ROM.
TEST_F(HubTest, ChangingTheFlashTheFirmwareRunsFromIsCounted) {
    struct Case {
        const char* what;
        bool dualBank, romCode;
        uint32_t changes;  // after an erase and a 10-block image
    } cases[] = {
        {"single bank in flash firmware", false, false, 1 + 10},
        {"single bank in ROM code", false, true, 0},
        {"dual bank in flash firmware", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HubConfig config = BaseConfig();
        config.dualBank = c.dualBank;
        config.romCode = c.romCode;
        sim::EmulatedHub& hub = Make(config);
        ASSERT_EQ(Erase(hub, clock), HubResult::Ok);
        // The erase alone counts one in the single-bank flash case and nothing in the others.
        EXPECT_EQ(hub.RunningFlashChanges(), c.changes ? 1u : 0u);
        ASSERT_EQ(WriteImage(hub, sim::MakeFirmwareImage(0x0200, 0xA000)), HubResult::Ok);
        EXPECT_EQ(hub.RunningFlashChanges(), c.changes);
        // The old firmware keeps running, so its version is unchanged; ROM code reports 0.
        EXPECT_EQ(hub.RunningVersion(), c.romCode ? 0 : 0x0123) << "it runs on until it restarts";
    }
    // Written over without an erase, the running image is gone at the next start.
    sim::EmulatedHub& hub = Make();
    ASSERT_EQ(WriteImage(hub, sim::MakeFirmwareImage(0x0200, 0xA000)), HubResult::Ok);
    // Without an erase all ten blocks count, and the cells hold old AND new, so the boot check
    // refuses the image.
    EXPECT_EQ(hub.RunningFlashChanges(), 10u);
    ASSERT_EQ(Reset2Flash(hub), HubResult::Ok);
    Settle();
    EXPECT_TRUE(hub.InRomCode());
}

// The boot code starts only an image written whole since the erase: up to the length the image
// gives for itself, without a cut, every cell as sent.
TEST_F(HubTest, BootCheckStartsOnlyAWholeImage) {
    const Bytes image = sim::MakeFirmwareImage(0x0200, 0xA000);
    Bytes noLength = image;
    std::fill(noLength.begin() + sim::kImageLengthAt, noLength.begin() + sim::kImageLengthAt + 4, 0xFF);
    Bytes tooLong = image;
    tooLong[sim::kImageLengthAt + 2] = 0x10;  // 0x10A000 bytes: more than the bank holds
    struct Case {
        const char* what;
        Bytes written;
        bool boots;
    } cases[] = {
        {"the whole image", image, true},
        {"all but its last block", Bytes(image.begin(), image.end() - 0x1000), false},
        {"only up to its length field", Bytes(image.begin(), image.begin() + sim::kImageMinimumSize), false},
        {"an image without a length", noLength, false},
        {"an image longer than the bank", tooLong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::EmulatedHub& hub = Make();
        // Each case starts in ROM code, so the erase and writes hit flash that nothing is running
        // from.
        ASSERT_EQ(FwReset(hub), HubResult::Ok);
        Settle();
        ASSERT_EQ(Erase(hub, clock), HubResult::Ok);
        ASSERT_EQ(WriteImage(hub, c.written), HubResult::Ok);
        ASSERT_EQ(Reset2Flash(hub), HubResult::Ok);
        Settle();
        // Only the whole image starts; every cut or bad length leaves the hub in ROM code with
        // version 0.
        EXPECT_EQ(!hub.InRomCode(), c.boots);
        EXPECT_EQ(hub.RunningVersion(), c.boots ? 0x0200 : 0);
    }
}

// ---- resets, bus events and versions -------------------------------------------------------

TEST_F(HubTest, ResetTimelineOnTheVirtualClock) {
    sim::EmulatedHub& hub = Make();
    const sim::HubTiming& t = hub.Config().timing;
    std::vector<std::pair<sim::BusEvent, uint64_t>> events;
    // Each event is recorded with the clock's time in microseconds.
    hub.AddListener([&](sim::BusEvent e) { events.emplace_back(e, clock.NowUs()); });

    uint64_t t0 = clock.NowUs();
    ASSERT_EQ(FwReset(hub), HubResult::Ok);
    uint64_t acked = clock.NowUs();
    EXPECT_GT(acked, t0);  // the transfer itself takes time
    EXPECT_TRUE(hub.OnBus());
    EXPECT_EQ(Status(hub).result, HubResult::NoDevice) << "a restarting hub answers nothing";

    clock.Sleep(10000);
    ASSERT_EQ(events.size(), 2u);
    // Timings are in ms and the clock in µs, hence the factor 1000. The hub leaves leaveMs after
    // acknowledging the reset and arrives bootRomMs + enumerationMs later.
    uint64_t leave = acked + t.leaveMs * 1000;
    EXPECT_EQ(events[0], std::make_pair(sim::BusEvent::Left, leave));
    EXPECT_EQ(events[1], std::make_pair(sim::BusEvent::Arrived, leave + (t.bootRomMs + t.enumerationMs) * 1000));
    EXPECT_TRUE(hub.InRomCode());
    // Arrived in ROM code, so the hub shows romPid and has left vendor mode.
    EXPECT_EQ(hub.ActivePid(), 0x5410);
    EXPECT_EQ(hub.Enumerations(), 1u);
    EXPECT_EQ(hub.VendorMode(), 0);

    // Back into the flash firmware, which takes longer to start.
    events.clear();
    ASSERT_EQ(Reset2Flash(hub), HubResult::Ok);
    acked = clock.NowUs();
    clock.Sleep(10000);
    ASSERT_EQ(events.size(), 2u);
    // The way into flash firmware takes bootFlashMs instead of bootRomMs.
    EXPECT_EQ(events[1].second, acked + (t.leaveMs + t.bootFlashMs + t.enumerationMs) * 1000);
    EXPECT_FALSE(hub.InRomCode());
    EXPECT_EQ(hub.RunningVersion(), 0x0123);
    EXPECT_EQ(hub.Enumerations(), 2u);

    // Cable pulled and put back.
    events.clear();
    // Unplug takes the hub off the bus at once; Unplug and Plug together add two events.
    hub.Unplug();
    EXPECT_FALSE(hub.OnBus());
    EXPECT_EQ(Status(hub).result, HubResult::NoDevice);
    hub.Plug();
    clock.Sleep(10000);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(hub.OnBus());
}

TEST_F(HubTest, UpdateThroughRomCodeReportsTheImageVersion) {
    sim::EmulatedHub& hub = Make();
    ASSERT_EQ(FwReset(hub), HubResult::Ok);
    Settle();
    ASSERT_TRUE(hub.InRomCode());
    // ROM code reports version 0.
    EXPECT_EQ(hub.RunningVersion(), 0);
    ASSERT_EQ(Erase(hub, clock), HubResult::Ok);
    Bytes image = sim::MakeFirmwareImage(0x0203, 0x9000);
    ASSERT_EQ(WriteImage(hub, image), HubResult::Ok);
    ASSERT_EQ(Verify(hub), HubResult::Ok);
    EXPECT_EQ(hub.RunningVersion(), 0) << "the new version shows only after the restart";
    ASSERT_EQ(Reset2Flash(hub), HubResult::Ok);
    Settle();
    EXPECT_FALSE(hub.InRomCode());
    EXPECT_EQ(hub.RunningVersion(), 0x0203);
    Reply status = Status(hub);
    // The status record now carries 0x0203, high byte first.
    EXPECT_EQ(status.data[10], 0x02);
    EXPECT_EQ(status.data[11], 0x03);
}

TEST_F(HubTest, EmptyFlashOrRomCodeStartsInRomCode) {
    sim::HubConfig blank = BaseConfig();
    // No image and version 0 leave nothing bootable.
    blank.image.clear();
    blank.version = 0;
    sim::EmulatedHub& hub = Make(blank);
    EXPECT_TRUE(hub.InRomCode());
    ASSERT_EQ(Reset2Flash(hub), HubResult::Ok);  // nothing to start: ROM code again
    Settle();
    EXPECT_TRUE(hub.InRomCode());
    // Creating the hub counts no enumeration; the one counted comes from the Reset2Flash restart.
    EXPECT_EQ(hub.Enumerations(), 1u);
}

// The selector bytes at 0x7EFB and 0x7EFC choose where the version sits. Each row fixes the offset
// for one selector pair, and the kernel flag picks another offset.
TEST(FirmwareImage, VersionOffsets) {
    struct Case {
        uint8_t selHigh, selLow;
        bool kernel;
        uint32_t at;
    } cases[] = {
        {0x65, 0x51, false, 0x7F52}, {0x65, 0x60, false, 0x7F6E}, {0x51, 0x65, false, 0x7F5E}, {0x65, 0x51, true, 0x7EF9},
    };
    for (const Case& c : cases) {
        Bytes image(0x8000, 0);
        image[0x7EFB] = c.selHigh;
        image[0x7EFC] = c.selLow;
        image[c.at] = 0x01;
        image[c.at + 1] = 0x23;
        uint16_t version = 0;
        ASSERT_TRUE(sim::ReadImageVersion(image.data(), image.size(), c.kernel, version));
        EXPECT_EQ(version, 0x0123) << std::hex << c.at;
    }
    // The image ends at 0x7F00: past the table's kernel offset 0x7EF9, but before every other
    // offset.
    Bytes shortImage(0x7F00, 0);
    uint16_t version = 0;
    EXPECT_TRUE(sim::ReadImageVersion(shortImage.data(), shortImage.size(), true, version));
    EXPECT_FALSE(sim::ReadImageVersion(shortImage.data(), shortImage.size(), false, version));
}

TEST_F(HubTest, OldHubTakesOnlyOption2) {
    sim::HubConfig config = BaseConfig();
    config.oldHub = true;
    sim::EmulatedHub& hub = Make(config);
    // An old hub refuses option 0 and accepts option 2, the reverse of the standard hub in the
    // request table.
    EXPECT_EQ(FwReset(hub, 0), HubResult::Stall);
    EXPECT_EQ(FwReset(hub, 2), HubResult::Ok);
    Settle();
    EXPECT_TRUE(hub.InRomCode());
}

TEST_F(HubTest, DualBankWritesTheSpareBankAndStartsItWhenWhole) {
    sim::HubConfig config = BaseConfig();
    config.dualBank = true;
    sim::EmulatedHub& hub = Make(config);
    // Flash(n) reads one bank; bank 0 runs at the start.
    Bytes running = hub.Flash(0);

    // Mode 3 prepares (erases) the spare bank; the running bank stays as it was.
    Bytes v2 = sim::MakeFirmwareImage(0x0200, 0xA000);
    // On a dual-bank hub the image goes to bank 1, and bank 0 stays as it was.
    ASSERT_EQ(WriteImage(hub, v2), HubResult::Ok);
    EXPECT_EQ(hub.Flash(0), running);
    Bytes spare = hub.Flash(1);
    EXPECT_EQ(Bytes(spare.begin(), spare.begin() + v2.size()), v2);
    EXPECT_EQ(hub.RunningVersion(), 0x0123);
    ASSERT_EQ(Verify(hub), HubResult::Ok);
    ASSERT_EQ(Reset2Flash(hub), HubResult::Ok);
    Settle();
    // The whole spare bank is started, so bank 1 now runs.
    EXPECT_EQ(hub.RunningBank(), 1);
    EXPECT_EQ(hub.RunningVersion(), 0x0200);

    // A half-written spare bank (bank 0 now) is not started: the hub keeps the running one.
    Bytes v3 = sim::MakeFirmwareImage(0x0300, 0xA000);
    // Only 0x4000 of the 0xA000 bytes are written, which is not whole, so the restart keeps bank 1
    // instead of falling back to ROM code.
    ASSERT_EQ(WriteImage(hub, Bytes(v3.begin(), v3.begin() + 0x4000)), HubResult::Ok);
    ASSERT_EQ(Reset2Flash(hub), HubResult::Ok);
    Settle();
    EXPECT_FALSE(hub.InRomCode());
    EXPECT_EQ(hub.RunningBank(), 1);
    EXPECT_EQ(hub.RunningVersion(), 0x0200);

    // In ROM code mode 3 only selects the mode: the spare bank keeps what it holds.
    ASSERT_EQ(FwReset(hub), HubResult::Ok);
    Settle();
    ASSERT_TRUE(hub.InRomCode());
    Bytes before = hub.Flash();
    ASSERT_EQ(SetMode(hub, 3), HubResult::Ok);
    EXPECT_EQ(hub.Flash(), before);
}

// ---- faults --------------------------------------------------------------------------------

TEST(HubFaultParse, Texts) {
    // A fault reads request:occurrence:kind. The occurrence counts from 1, and names and kinds
    // must match case exactly. A kind fits only some requests: flip suits WriteFlash but not
    // GetStatus, stay suits FWReset but not GetStatus, and short suits the IN requests but not
    // WriteFlash, SetVdCmd or FWReset.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"WriteFlash:3:drop", true}, {"FWReset:1:stay", true},    {"Reset2Flash:2:lost", true},
        {"GetStatus:4:timeout", true}, {"WriteFlash:1:flip", true}, {"EraseFlash:1:stall", true},
        {"WriteFlash:0:drop", false}, {"GetStatus:1:flip", false},  {"GetStatus:1:stay", false},
        {"Bogus:1:stall", false},     {"WriteFlash:x:stall", false}, {"WriteFlash:1:Stall", false},
        {"VqHub_WriteFlash:1:stall", false}, {"WriteFlash:1", false}, {"WriteFlash::stall", false},
        {"GetStatus:2:short", true},  {"ReadFlash:1:short", true}, {"GetDescriptor:1:short", true},
        {"WriteFlash:1:short", false}, {"SetVdCmd:1:short", false}, {"FWReset:1:short", false},
    };
    for (const Case& c : cases) {
        sim::HubFault fault;
        EXPECT_EQ(sim::ParseHubFault(c.text, fault), c.ok) << c.text;
    }
    sim::HubFault fault;
    ASSERT_TRUE(sim::ParseHubFault("WriteFlash:3:drop", fault));
    EXPECT_EQ(fault.request, "WriteFlash");
    EXPECT_EQ(fault.occurrence, 3u);
    EXPECT_EQ(fault.kind, sim::HubFaultKind::Drop);

    std::vector<sim::HubFault> list;
    // Commas and semicolons both separate entries, and a blank after a separator is allowed.
    EXPECT_TRUE(sim::ParseHubFaults("WriteFlash:2:stall, FWReset:1:lost;GetStatus:1:timeout", list));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_FALSE(sim::ParseHubFaults("WriteFlash:2:stall,Bogus:1:stall", list));
    // The failing text leaves the list at three entries.
    EXPECT_EQ(list.size(), 3u);
}

class HubFaultTest : public HubTest {
protected:
    sim::EmulatedHub& MakeWith(const char* faults) {
        sim::HubConfig config = BaseConfig();
        // EXPECT rather than ASSERT, so a bad fault text is reported and the hub is still built.
        EXPECT_TRUE(sim::ParseHubFaults(faults, config.faults));
        return Make(config);
    }
    // The flow up to the image write, in ROM code.
    void IntoRomAndErase(sim::EmulatedHub& hub) {
        ASSERT_EQ(FwReset(hub), HubResult::Ok);
        Settle();
        // Ends in ROM code with the flash erased, the state the image write needs.
        ASSERT_EQ(Erase(hub, clock), HubResult::Ok);
    }
    Bytes image = sim::MakeFirmwareImage(0x0200, 0xA000);
};

TEST_F(HubFaultTest, StallRefusesOnlyTheNamedOccurrence) {
    sim::EmulatedHub& hub = MakeWith("WriteFlash:2:stall");
    IntoRomAndErase(hub);
    EXPECT_EQ(WriteImage(hub, image), HubResult::Stall);
    // Byte 4096 begins the second block.
    EXPECT_EQ(hub.Flash()[4096], 0xFF) << "the stalled block is not written";
    EXPECT_EQ(WriteImage(hub, image), HubResult::Ok) << "the third and later writes pass";
}

TEST_F(HubFaultTest, TimeoutCostsTheHostItsTimeout) {
    sim::EmulatedHub& hub = MakeWith("GetStatus:2:timeout");
    EXPECT_EQ(Status(hub).result, HubResult::Ok);
    uint64_t before = clock.NowMs();
    EXPECT_EQ(Status(hub).result, HubResult::Timeout);
    // The timeout costs the full 5000 ms the host waits.
    EXPECT_EQ(clock.NowMs() - before, 5000u);
    EXPECT_EQ(Status(hub).result, HubResult::Ok);
}

TEST_F(HubFaultTest, DropMidWriteLeavesTheHubInRomCode) {
    sim::EmulatedHub& hub = MakeWith("WriteFlash:3:drop");
    std::vector<sim::BusEvent> events;
    hub.AddListener([&](sim::BusEvent e) { events.push_back(e); });
    IntoRomAndErase(hub);
    events.clear();
    EXPECT_EQ(WriteImage(hub, image), HubResult::NoDevice);
    EXPECT_FALSE(hub.OnBus()) << "gone when the failed request returns";
    // The third write starts at 2 * 4096, and its second half, from byte 2048 on, was never
    // written.
    EXPECT_EQ(hub.Flash()[2 * 4096 + 2048], 0xFF) << "the block was cut short";
    Settle();
    // Dropped off the bus, the hub restarts on its own: it leaves, then arrives.
    EXPECT_EQ(events, (std::vector<sim::BusEvent>{sim::BusEvent::Left, sim::BusEvent::Arrived}));
    EXPECT_TRUE(hub.InRomCode());

    // Finishing the write without a new erase does not make the image whole again.
    ASSERT_EQ(SetMode(hub, 3), HubResult::Ok);
    ASSERT_EQ(WriteImage(hub, image), HubResult::Ok);
    // Writing again without an erase does not make the image whole: both the self-check and the
    // boot check refuse it.
    EXPECT_EQ(Verify(hub), HubResult::Stall);
    ASSERT_EQ(Reset2Flash(hub), HubResult::Ok);
    Settle();
    EXPECT_TRUE(hub.InRomCode());
}

TEST_F(HubFaultTest, DropWithAWholeImagePowersUpInFlashFirmware) {
    sim::EmulatedHub& hub = MakeWith("GetStatus:1:drop");
    // The drop restarts the hub. With the factory image whole, it comes back in flash firmware,
    // counted as one enumeration.
    EXPECT_EQ(Status(hub).result, HubResult::NoDevice);
    Settle();
    EXPECT_FALSE(hub.InRomCode());
    EXPECT_EQ(hub.RunningVersion(), 0x0123);
    EXPECT_EQ(hub.Enumerations(), 1u);
}

TEST_F(HubFaultTest, StayAcceptsTheResetButNeverLeaves) {
    sim::EmulatedHub& hub = MakeWith("FWReset:1:stay");
    ASSERT_EQ(FwReset(hub), HubResult::Ok);
    Settle();
    EXPECT_TRUE(hub.OnBus());
    EXPECT_FALSE(hub.InRomCode());
    EXPECT_EQ(hub.Enumerations(), 0u);
    EXPECT_EQ(Status(hub).result, HubResult::Ok);
}

TEST_F(HubFaultTest, LostLeavesAndNeverComesBack) {
    sim::EmulatedHub& hub = MakeWith("Reset2Flash:1:lost");
    ASSERT_EQ(Reset2Flash(hub), HubResult::Ok);
    // Ten minutes on the virtual clock.
    clock.Sleep(600000);
    EXPECT_FALSE(hub.OnBus());
    EXPECT_EQ(hub.Enumerations(), 0u);
    EXPECT_EQ(Status(hub).result, HubResult::NoDevice);
}

TEST_F(HubFaultTest, FlipCorruptsOneBitThatTheSelfCheckCatches) {
    sim::EmulatedHub& hub = MakeWith("WriteFlash:2:flip");
    IntoRomAndErase(hub);
    ASSERT_EQ(WriteImage(hub, image), HubResult::Ok);
    Bytes flash = hub.Flash();
    int differing = 0;
    // XOR marks the differing bits and popcount counts them, so exactly one bit of the image
    // differs.
    for (size_t i = 0; i < image.size(); ++i) differing += __builtin_popcount(flash[i] ^ image[i]);
    EXPECT_EQ(differing, 1);
    EXPECT_EQ(Verify(hub), HubResult::Stall);
}

TEST_F(HubFaultTest, ShortAnswersHalfOfAnInRequestAndLeavesTheRestOfTheBufferAlone) {
    sim::EmulatedHub& hub = MakeWith("");
    ASSERT_EQ(SetMode(hub, 1), HubResult::Ok);
    struct Row {
        const char* name;
        uint8_t type, request;
        uint16_t value, index, length;
        // got is half the requested length, rounded down: 20 gives 10, 4096 gives 2048, 18 gives 9
        // and 1 gives 0.
        uint32_t got;
    } rows[] = {
        {"GetStatus", kIn, 0x09, 0, 0, 20, 10},
        {"ReadReg", kIn, 0x0D, 0, 0xD800, 1, 0},
        {"ReadFlash", kIn, 0xD8, 0, 0, 4096, 2048},
        {"GetDescriptor", 0x80, 0x06, 0x0100, 0, 18, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reply whole = In(hub, row.request, row.value, row.index, row.length, row.type);
        ASSERT_EQ(whole.result, HubResult::Ok);
        ASSERT_EQ(whole.data.size(), row.length);
        // A fresh buffer filled with 0xA5 for the faulted transfer.
        std::vector<uint8_t> data(row.length, 0xA5);
        // Another of the same name: add the fault for it and send it again.
        ASSERT_TRUE(hub.AddFault({row.name, hub.RequestCount(row.name) + 1, sim::HubFaultKind::Short}));
        EXPECT_EQ(Transfer(hub, row.type, row.request, row.value, row.index, data, row.length), HubResult::Ok);
        ASSERT_EQ(data.size(), row.got);
        // The short answer is the start of the whole reply.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), whole.data.begin())) << "the bytes it sends are the hub's";
    }
    // The host's buffer beyond the short answer is not written.
    ASSERT_TRUE(hub.AddFault({"GetStatus", hub.RequestCount("GetStatus") + 1, sim::HubFaultKind::Short}));
    // An IN request 0x09 with wValue and wIndex 0, and wLength 20 in the last two bytes, low byte
    // first.
    uint8_t setup[8] = {kIn, 0x09, 0, 0, 0, 0, 20, 0};
    uint8_t status[20];
    std::memset(status, 0xA5, sizeof status);
    uint32_t length = sizeof status;
    ASSERT_EQ(hub.ControlTransfer(setup, status, length, 5000), HubResult::Ok);
    // length goes in as the buffer's size and comes back as the number of bytes sent.
    EXPECT_EQ(length, 10u);
    // status[15] lies past the ten bytes sent, so it keeps its fill.
    EXPECT_EQ(status[15], 0xA5);
}

// ---- selective suspend, timing, persistence ------------------------------------------------

TEST_F(HubTest, SuspendBlocksRequestsUntilPowerSavingIsSwitchedOff) {
    sim::HubConfig config = BaseConfig();
    config.suspendEnabled = true;
    sim::EmulatedHub& hub = Make(config);
    const sim::HubTiming& t = hub.Config().timing;

    // Traffic keeps it awake.
    for (int i = 0; i < 10; ++i) {
        // A request every half idle period keeps the hub awake across five idle periods in all.
        clock.Sleep(t.idleMs / 2);
        ASSERT_EQ(Status(hub).result, HubResult::Ok) << i;
    }
    // A full idle period without traffic suspends it.
    clock.Sleep(t.idleMs);
    EXPECT_TRUE(hub.Suspended());
    EXPECT_EQ(Status(hub).result, HubResult::Suspended);
    clock.Sleep(60000);
    // A refused request is not traffic and does not wake the hub.
    EXPECT_EQ(SetMode(hub, 1), HubResult::Suspended) << "a failed request does not wake it";

    hub.SetPowerSavingEnabled(false);
    EXPECT_EQ(Status(hub).result, HubResult::Suspended) << "still resuming";
    // Resuming takes resumeMs after power saving is switched off; after that, idle time no longer
    // suspends the hub.
    clock.Sleep(t.resumeMs);
    EXPECT_FALSE(hub.Suspended());
    EXPECT_EQ(Status(hub).result, HubResult::Ok);
    clock.Sleep(60000);
    EXPECT_EQ(Status(hub).result, HubResult::Ok);
}

TEST_F(HubTest, ARequestSlowerThanItsTimeoutTimesOutButStillHappens) {
    sim::HubConfig config = BaseConfig();
    config.timing.sectorEraseUs = 3000000;  // two sectors: 6 s
    sim::EmulatedHub& hub = Make(config);
    uint64_t before = clock.NowMs();
    // The host gets Timeout after its 5000 ms wait, yet the hub still finishes the erase.
    ASSERT_EQ(Erase(hub, clock), HubResult::Timeout);
    EXPECT_LT(clock.NowMs() - before, 5100u) << "the host stops waiting after 5000 ms";
    EXPECT_EQ(hub.Flash(), Bytes(0x20000, 0xFF));
}

// Loading a state is a power-up: whatever mode was saved, the boot check decides.
TEST_F(HubTest, LoadingAStateIsAPowerUp) {
    struct Case {
        const char* what;
        bool written;   // this update's image written in ROM code before the save
        size_t length;  // ...this much of it
        bool expectRom;
        uint16_t expectVersion;
    } cases[] = {
        {"saved in ROM code with the factory image intact", false, 0, false, 0x0123},
        {"saved in ROM code after a whole image", true, 0xA000, false, 0x0222},
        {"saved in ROM code after half an image", true, 0x9000, true, 0},
    };
    // The 0x9000 bytes of the 0xA000-byte image in the last case are not whole, so that load
    // starts in ROM code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder folder;
        const std::string path = folder.File("hub.state");
        {
            sim::EmulatedHub& hub = Make();
            ASSERT_EQ(FwReset(hub), HubResult::Ok);
            Settle();
            ASSERT_TRUE(hub.InRomCode());
            if (c.written) {
                ASSERT_EQ(Erase(hub, clock), HubResult::Ok);
                Bytes image = sim::MakeFirmwareImage(0x0222, 0xA000);
                ASSERT_EQ(WriteImage(hub, Bytes(image.begin(), image.begin() + c.length)), HubResult::Ok);
            }
            // Saved with power saving on, so the load must bring it back.
            hub.SetPowerSavingEnabled(true);
            ASSERT_TRUE(hub.SaveState(path));
        }
        sim::EmulatedHub& hub = Make();
        ASSERT_TRUE(hub.LoadState(path));
        EXPECT_EQ(hub.InRomCode(), c.expectRom);
        EXPECT_EQ(hub.RunningVersion(), c.expectVersion);
        EXPECT_TRUE(hub.PowerSavingEnabled());
        EXPECT_EQ(hub.Enumerations(), 0u) << "set-up, not a bus event";
        if (c.written) {
            // What was written since the erase is kept: the self-check sees it.
            hub.SetPowerSavingEnabled(false);
            if (c.expectRom) {
                // The request table shows the self-check needs vendor mode, so it is set first.
                ASSERT_EQ(SetMode(hub, 1), HubResult::Ok);
                EXPECT_EQ(Verify(hub), HubResult::Ok);
            }
        }
    }
}

// A package folder may hold anything under the state file's name: the hub reads only a
// regular file of its own layout's size and never writes through a link, and nothing blocks.
TEST_F(HubTest, StateFileRefusesWhatItCannotUse) {
    TestFolder folder;
    sim::EmulatedHub& hub = Make();
    ASSERT_TRUE(hub.SaveState(folder.File("good.state")));
    const std::string good = folder.Read("good.state");
    // Half the size and one byte over are both refused by size.
    folder.Write("short.state", good.substr(0, good.size() / 2));
    folder.Write("long.state", good + "x");
    std::filesystem::create_directory(std::filesystem::u8path(folder.File("folder.state")));

    std::string reason;
    for (const char* name : {"short.state", "long.state", "folder.state", "missing.state"}) {
        SCOPED_TRACE(name);
        reason.clear();
        EXPECT_FALSE(hub.LoadState(folder.File(name), &reason));
        // Every refusal comes with a reason.
        EXPECT_FALSE(reason.empty());
    }
    sim::HubConfig dual = BaseConfig();
    dual.dualBank = true;
    sim::EmulatedHub dualHub(clock, dual);
    // A state saved by a single-bank hub is refused by a dual-bank one.
    EXPECT_FALSE(dualHub.LoadState(folder.File("good.state")));

    // The same refusals on save: the folder stays a folder.
    EXPECT_FALSE(hub.SaveState(folder.File("folder.state"), &reason));
    EXPECT_EQ(reason, "a folder");

#ifndef _WIN32
    // A link to a good state is refused on load, and a save does not write through it.
    std::error_code ec;
    std::filesystem::create_symlink(std::filesystem::u8path(folder.File("good.state")),
                                    std::filesystem::u8path(folder.File("link.state")), ec);
    ASSERT_FALSE(ec);
    EXPECT_FALSE(hub.LoadState(folder.File("link.state"), &reason));
    EXPECT_EQ(reason, "a link");
    // Moves the hub to ROM code, so a save written through the link would change good.state.
    ASSERT_EQ(FwReset(hub), HubResult::Ok);
    Settle();
    EXPECT_FALSE(hub.SaveState(folder.File("link.state"), &reason));
    // good.state is unchanged, so nothing was written through the link.
    EXPECT_EQ(folder.Read("good.state"), good);
    // A device and a FIFO neither block nor feed bytes without end.
    EXPECT_FALSE(hub.LoadState("/dev/zero", &reason));
    EXPECT_EQ(reason, "a device");
    const std::string fifo = folder.File("fifo.state");
    // mkfifo runs through the shell; where it fails, the FIFO checks are skipped.
    if (std::system(("mkfifo '" + fifo + "' 2>/dev/null").c_str()) == 0) {
        EXPECT_FALSE(hub.LoadState(fifo, &reason));
        EXPECT_EQ(reason, "a FIFO");
        EXPECT_FALSE(hub.SaveState(fifo, &reason));
        EXPECT_EQ(reason, "a FIFO");
    }
#endif
}

}  // namespace
