// The vendor requests byte for byte, the block splitting of flash transfers and the limits
// that refuse a request before it is sent.
#include <array>
#include <functional>

#include "plugin/engine/HubDev.h"
#include "tests/engine/EngineScene.h"

using namespace hubproto;

namespace {

using Packet = std::array<uint8_t, 8>;

Packet SetupOf(const HubProperty::Sent& s) {
    Packet out;
    std::copy(std::begin(s.setup), std::end(s.setup), out.begin());
    return out;
}

}  // namespace

class RequestCMDTest : public EngineScene {
protected:
    void SetUp() override {
        EngineScene::SetUp();
        StartHub(BlankRomHub());
    }
    CRequestCMD& cmd = *CRequestCMD::GetInstance();
};

TEST_F(RequestCMDTest, EveryRequestLeavesWithItsSetupPacketDataAndTimeout) {
    CHubDev dev;
    uint8_t buf[512] = {};  // IN data
    const uint8_t zeros[16] = {};
    const uint8_t two[2] = {0xD0, 0xD1};
    HubStatus status;
    const uint8_t first = 0x11;
    struct Case {
        const char* name;
        std::function<uint32_t()> send;
        Packet setup;
        uint32_t timeout;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {"SetVdCmd", [&] { return cmd.VqHub_SetVdCmd(1); }, {0x40, 0x02, 0x01, 0x00, 0x8A, 0x2E, 0, 0}, 5000, {}},
        {"GetStatus", [&] { return cmd.VqHub_GetStatus(&status); }, {0xC0, 0x09, 0, 0, 0, 0, 20, 0}, 5000, {}},
        {"ReadReg", [&] { return cmd.VqHub_ReadReg(0xD800, buf, 1); }, {0xC0, 0x0D, 0, 0, 0x00, 0xD8, 1, 0}, 5000, {}},
        {"WriteReg", [&] { return cmd.VqHub_WriteReg(0xD825, zeros, 4); },
         {0x40, 0x0E, 0, 0, 0x25, 0xD8, 4, 0}, 5000, {0, 0, 0, 0}},
        {"WriteFlash", [&] { return cmd.VqHub_WriteFlash(0x00012000, zeros, 16); },
         {0x40, 0xC8, 0x00, 0x20, 0x01, 0x00, 16, 0}, 5000, std::vector<uint8_t>(16, 0)},
        {"ReadFlash", [&] { return cmd.VqHub_ReadFlash(0x00012000, buf, 16); },
         {0xC0, 0xD8, 0x00, 0x20, 0x01, 0x00, 16, 0}, 5000, {}},
        {"EraseFlash", [&] { return cmd.VqHub_EraseFlash(); }, {0x40, 0xE8, 0, 0, 0, 0, 0, 0}, 5000, {}},
        {"FWReset", [&] { return cmd.Vq_FWReset(0); }, {0x40, 0x00, 0, 0, 0, 0, 0, 0}, 5000, {}},
        {"FWReset 2", [&] { return cmd.Vq_FWReset(2, 0); }, {0x40, 0x00, 2, 0, 0, 0, 0, 0}, 5000, {}},
        {"Reset2Flash", [&] { return cmd.VqHub_Reset2Flash(); }, {0x40, 0xE9, 0x01, 0x01, 0, 0, 0, 0}, 5000, {}},
        {"VerifyFlash", [&] { return cmd.VqHub_VerifyFlash(); }, {0x40, 0xD9, 1, 0, 0, 0, 0, 0}, 50000, {}},
        {"SetDLSlaveAddr", [&] { return cmd.Vq_SetDLSlaveAddr(2, 0x50); }, {0x40, 0x08, 0x02, 0x50, 0, 0, 0, 0},
         5000, {}},
        {"BlockWrite", [&] { return dev.VendorBlockWrite(&first, 0x22, 0x3344, two, 2, 777); },
         {0x40, 0xDC, 0x11, 0x22, 0, 0, 5, 0}, 777, {0x44, 0x33, 0x02, 0xD0, 0xD1}},
        {"BlockRead", [&] { return dev.VendorBlockRead(&first, 0x22, 0x3344, buf, 8, 888); },
         {0xC0, 0xEC, 0x11, 0x22, 0x44, 0x33, 8, 0}, 888, {}},
        {"I2CConfig", [&] { return dev.I2CConfigImpl(0x12, 0x34, 0x05); },
         {0x40, 0xF6, 0x34, 0x12, 0x85, 0x80, 0, 0}, 5000, {}},
        {"I2CConfig p3 0x85", [&] { return dev.I2CConfigImpl(0x12, 0x34, 0x85); },
         {0x40, 0xF6, 0x34, 0x12, 0x85, 0x80, 0, 0}, 5000, {}},
        {"I2CWrite", [&] { return dev.I2CWriteImpl(0x12345678, two, 2); },
         {0x40, 0xC6, 0x78, 0x56, 0x34, 0x12, 2, 0}, 5000, {0xD0, 0xD1}},
        {"I2CRead", [&] { return dev.I2CReadImpl(0x12345678, buf, 0x0102); },
         {0xC0, 0xD6, 0x78, 0x56, 0x34, 0x12, 0x02, 0x01}, 5000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        property->sent.clear();
        c.send();
        ASSERT_EQ(property->sent.size(), 1u);
        EXPECT_EQ(SetupOf(property->sent[0]), c.setup);
        EXPECT_EQ(property->sent[0].timeout, c.timeout);
        EXPECT_EQ(property->sent[0].out, c.out);
    }
}

TEST_F(RequestCMDTest, NamedRequestsLogTheirLineFirst) {
    cmd.Vq_FWReset(0);
    cmd.Vq_FWReset(2, 0);
    cmd.Vq_SetDLSlaveAddr(2, 0x50);
    EXPECT_EQ(log.Bodies(), (std::vector<std::string>{
                                "In CRequestCMD::Vq_FWReset, VqHub_FWReset(USHORT uOption=0x00)\n ",
                                "In CRequestCMD::Vq_FWReset, VqHub_FWReset(USHORT uOption=0x02 ,Index = 0x00)\n",
                                "In CRequestCMD::Vq_SetDLSlaveAddr, VqHub_SetDLSlaveAddr -> mode=2, bySlaveAddr=80\n",
                            }));
    EXPECT_EQ(log.messages[0].level, 0);
}

// Flash transfers go in requests of at most 4096 bytes, each carrying its own address.
TEST_F(RequestCMDTest, FlashTransfersSplitAt4096Bytes) {
    struct Piece {
        uint16_t value, index, length;
        bool operator==(const Piece&) const = default;
    };
    struct Case {
        uint32_t n;
        std::vector<Piece> pieces;  // starting at 0xF000, so the second one crosses 64 KiB
    };
    const Case cases[] = {
        {0, {}},
        {4096, {{0xF000, 0, 4096}}},
        {4097, {{0xF000, 0, 4096}, {0x0000, 1, 1}}},
        {10000, {{0xF000, 0, 4096}, {0x0000, 1, 4096}, {0x1000, 1, 1808}}},
    };
    std::vector<uint8_t> data(10000, 0x5A);
    ASSERT_EQ(cmd.VqHub_SetVdCmd(kModeCommand), 0u);
    for (const Case& c : cases) {
        for (bool write : {true, false}) {
            SCOPED_TRACE(std::to_string(c.n) + (write ? " write" : " read"));
            property->sent.clear();
            uint32_t r = write ? cmd.Vq_WriteFlash(0xF000, data.data(), c.n) : cmd.Vq_ReadFlash(0xF000, data.data(), c.n);
            EXPECT_EQ(r, 0u);
            std::vector<Piece> pieces;
            for (const HubProperty::Sent& s : property->sent) {
                EXPECT_EQ(s.Request(), write ? kWriteFlash : kReadFlash);
                pieces.push_back({s.Value(), s.Index(), s.Length()});
            }
            EXPECT_EQ(pieces, c.pieces);
        }
    }
}

TEST_F(RequestCMDTest, FlashTransferStopsAtTheFirstFailedRequest) {
    ASSERT_EQ(cmd.VqHub_SetVdCmd(kModeCommand), 0u);
    hub->AddFault({"WriteFlash", 2, sim::HubFaultKind::Stall});
    std::vector<uint8_t> data(10000, 0);
    property->sent.clear();
    EXPECT_EQ(cmd.Vq_WriteFlash(0, data.data(), 10000), HubProperty::ErrorCode(sim::HubResult::Stall));
    EXPECT_EQ(property->sent.size(), 2u);
}

// Lengths outside a request's limit, and address ranges that wrap, are refused unsent.
TEST_F(RequestCMDTest, OutOfLimitRequestsAreRefusedBeforeSending) {
    std::vector<uint8_t> data(8192, 0);
    const uint8_t first = 1;
    CHubDev dev;
    struct Case {
        const char* name;
        std::function<uint32_t()> send;
    };
    const Case cases[] = {
        {"block write of 62 bytes", [&] { return dev.VendorBlockWrite(&first, 0, 0, data.data(), 62, 5000); }},
        {"block write without selector", [&] { return dev.VendorBlockWrite(nullptr, 0, 0, data.data(), 1, 5000); }},
        {"flash request of 0 bytes", [&] { return cmd.VqHub_WriteFlash(0, data.data(), 0); }},
        {"flash request of 4097 bytes", [&] { return cmd.VqHub_ReadFlash(0, data.data(), 4097); }},
        {"flash write past 4 GiB", [&] { return cmd.Vq_WriteFlash(0xFFFFF000, data.data(), 8192); }},
        {"flash read past 4 GiB", [&] { return cmd.Vq_ReadFlash(0xFFFFFFFF, data.data(), 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        property->sent.clear();
        EXPECT_EQ(c.send(), kErrInvalidParameter);
        EXPECT_TRUE(property->sent.empty());
    }
    EXPECT_EQ(LevelOf("CRequestCMD::VqHub_BlockWrite", "Block Write Fail,Data Length is > 61,Value:62\n"), 3);

    // The largest block write fills the 64-byte data stage exactly, and the last flash byte
    // can be addressed.
    EXPECT_EQ(dev.VendorBlockWrite(&first, 0, 0, data.data(), 61, 5000), 0u);
    EXPECT_EQ(property->sent.back().Length(), 64);
    property->sent.clear();
    cmd.Vq_ReadFlash(0xFFFFFFFF, data.data(), 1);
    EXPECT_EQ(property->sent.size(), 1u);
}

TEST_F(RequestCMDTest, WithoutAnAccessObjectNothingIsSent) {
    cmd.SetPropertyEx(nullptr);
    HubStatus status;
    EXPECT_EQ(cmd.VqHub_GetStatus(&status), kErrNoAccess);
    EXPECT_EQ(CHubDev().I2CConfigImpl(1, 2, 3), kErrNoAccess);
    EXPECT_TRUE(property->sent.empty());
}
