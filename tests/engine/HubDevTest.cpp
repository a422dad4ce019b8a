// The hub device operations against the emulated hub: the image write with its progress, the
// read-back and self-check, the erase sequence, the probes, arrival and removal, and the
// I2C and block requests.
#include <algorithm>

#include "plugin/discovery/IMatch.h"
#include "plugin/discovery/TopoMatch.h"
#include "plugin/discovery/VidPidMatch.h"
#include "plugin/engine/HubDev.h"
#include "tests/engine/EngineScene.h"

using namespace hubproto;

namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    return image;
}

struct FlashPiece {
    uint32_t address;
    uint16_t length;
    bool operator==(const FlashPiece&) const = default;
};

}  // namespace

class HubDevTest : public EngineScene {
protected:
    // The flash requests (request code `request`) that reached the hub, in order.
    std::vector<FlashPiece> Pieces(uint8_t request) {
        std::vector<FlashPiece> out;
        for (const sim::HubRequestRecord& r : hub->Requests())
            if (r.bRequest == request) out.push_back({static_cast<uint32_t>(r.wIndex) << 16 | r.wValue, r.wLength});
        return out;
    }

    CHubDev dev;
};

// Progress goes out after each full 4096-byte block: 30 + 0.4 x the share written before it.
TEST_F(HubDevTest, WriteFlashExReportsProgressAndWritesEveryByteAtItsAddress) {
    struct Case {
        uint32_t size;
        std::vector<int> shares;
        std::vector<int> progress;
        std::vector<FlashPiece> pieces;
    };
    const Case cases[] = {
        {0, {}, {}, {}},
        {4096, {0}, {30}, {{0, 4096}}},
        {10000, {0, 40}, {30, 46}, {{0, 4096}, {4096, 4096}, {8192, 1808}}},
        {12288, {0, 33, 66}, {30, 43, 56}, {{0, 4096}, {4096, 4096}, {8192, 4096}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        StartHub(BlankRomHub());
        log = CaptureResponder();
        std::vector<uint8_t> image = Pattern(c.size);
        EXPECT_TRUE(dev.WriteFlashEx(image));
        EXPECT_EQ(log.progress, c.progress);
        EXPECT_EQ(Pieces(kWriteFlash), c.pieces);
        EXPECT_EQ(RequestNames().front(), "SetVdCmd");
        EXPECT_EQ(hub->Requests().front().wValue, kModeWrite);
        std::vector<std::string> texts;
        for (int share : c.shares) texts.push_back("write flash complete " + std::to_string(share) + "%\r");
        texts.push_back("write flash complete 100%\n");
        EXPECT_EQ(log.texts, texts);
        EXPECT_TRUE(log.messages.empty());
        std::vector<uint8_t> flash = hub->Flash();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    }
}

TEST_F(HubDevTest, AFailedBlockStopsTheWriteAfterItsProgress) {
    StartHub(BlankRomHub());
    hub->AddFault({"WriteFlash", 2, sim::HubFaultKind::Stall});
    EXPECT_FALSE(dev.WriteFlashEx(Pattern(12288)));
    EXPECT_EQ(log.progress, (std::vector<int>{30, 43}));
    EXPECT_EQ(Pieces(kWriteFlash).size(), 2u);
    EXPECT_EQ(log.texts.back(), "write flash complete 33%\r");
}

// The vendor-mode request's failure alone does not stop the write; it decides only when
// nothing else is sent after it.
TEST_F(HubDevTest, TheWriteModeRequestDecidesOnlyAnEmptyImage) {
    for (uint32_t size : {0u, 100u}) {
        SCOPED_TRACE(size);
        StartHub(BlankRomHub());
        ASSERT_EQ(CRequestCMD::GetInstance()->VqHub_SetVdCmd(kModeCommand), 0u);
        hub->AddFault({"SetVdCmd", 2, sim::HubFaultKind::Stall});
        EXPECT_EQ(dev.WriteFlashEx(Pattern(size)), size != 0);
    }
}

// An access object that accepts every request, for images larger than the emulated flash.
class AcceptAll : public IPropertyEx {
public:
    uint32_t InitProxyDriver() override { return 1; }
    uint32_t VH_UnInitProxyDriver() override { return 1; }
    uint32_t Vq_SendVDCmd(uint8_t, uint8_t, uint16_t, uint16_t, void*, uint32_t, uint32_t) override { return 0; }
};

// i x 409600 passes 32 bits after 10486 blocks (about 43 MB); the percent must keep rising.
TEST_F(HubDevTest, ProgressOfAVeryLargeImageKeepsRising) {
    AcceptAll accept;
    CRequestCMD::GetInstance()->SetPropertyEx(&accept);
    const uint32_t blocks = 10752;
    EXPECT_TRUE(dev.WriteFlashEx(std::vector<uint8_t>(blocks * 4096u + 1)));
    ASSERT_EQ(log.progress.size(), blocks);
    EXPECT_TRUE(std::is_sorted(log.progress.begin(), log.progress.end()));
    EXPECT_EQ(log.progress.back(), 69);
}

// With the self-check bit set the hub checks itself; without it the image is read back.
TEST_F(HubDevTest, CheckFlashExUsesTheSelfCheckOnlyWhenTheHubOffersIt) {
    const std::vector<uint8_t> image = Pattern(10000);
    for (bool selfCheck : {true, false}) {
        SCOPED_TRACE(selfCheck);
        sim::HubConfig config = BlankRomHub();
        config.selfCheck = selfCheck;
        StartHub(config);
        dev.SetFwBuf(image);
        ASSERT_TRUE(dev.WriteFlashEx(image));
        ClearRecords();
        EXPECT_TRUE(dev.CheckFlashEx());
        EXPECT_EQ(Pieces(kVerifyFlash).size(), selfCheck ? 1u : 0u);
        const std::vector<FlashPiece> readBack = {{0, 4096}, {4096, 4096}, {8192, 1808}};
        EXPECT_EQ(Pieces(kReadFlash), selfCheck ? std::vector<FlashPiece>{} : readBack);
        if (selfCheck) {
            EXPECT_EQ(property->sent.back().timeout, kVerifyTimeoutMs);
        }
    }
}

TEST_F(HubDevTest, AFlippedBitFailsTheReadBackComparison) {
    sim::HubConfig config = BlankRomHub();
    config.selfCheck = false;
    StartHub(config);
    const std::vector<uint8_t> image = Pattern(10000);
    dev.SetFwBuf(image);
    hub->AddFault({"WriteFlash", 2, sim::HubFaultKind::Flip});
    ASSERT_TRUE(dev.WriteFlashEx(image));
    ClearRecords();
    EXPECT_FALSE(dev.CheckFlashEx());
    const char* place = "CVxsHubPDDev::CheckFlashWithCmp";
    EXPECT_EQ(LevelOf(place, "Read Flash Success\n"), 0);
    EXPECT_EQ(LevelOf(place, "check flash with compare return false\n"), 1);
    EXPECT_EQ(LevelOf(place, "check flash with compare return true\n"), -1);
    EXPECT_EQ(log.texts.back(), "read flash complete 100%\n");
}

TEST_F(HubDevTest, ReadFlashExRefusesABufferSmallerThanTheImage) {
    StartHub(FlashHub());
    dev.SetFwBuf(Pattern(5000));
    std::vector<uint8_t> small(4999);
    EXPECT_FALSE(dev.ReadFlashEx(small));
    EXPECT_TRUE(property->sent.empty());
    EXPECT_EQ(LevelOf("CUSBDev::ReadFlashEx", "Read Flash Fail,Buffer Size is 4999,Need 5000\n"), 3);
}

// An image that would run past the end of the 32-bit flash address space is refused whole.
TEST_F(HubDevTest, AnImagePastTheEndOfTheFlashAddressSpaceIsRefused) {
    class HighBaseDev : public CHubDev {
    public:
        HighBaseDev() { m_dwFlashBase = 0xFFFFF000; }
    };
    StartHub(FlashHub());
    HighBaseDev d;
    d.SetFwBuf(Pattern(8192));
    std::vector<uint8_t> buffer(8192);
    EXPECT_FALSE(d.WriteFlashEx(d.GetFwBuf()));
    EXPECT_FALSE(d.ReadFlashEx(buffer));
    EXPECT_TRUE(property->sent.empty());
    EXPECT_EQ(LevelOf("CUSBDev::WriteFlashEx", "Fw Size is too large,Size is 8192\n"), 3);
    EXPECT_EQ(LevelOf("CUSBDev::ReadFlashEx", "Fw Size is too large,Size is 8192\n"), 3);
}

TEST_F(HubDevTest, EraseSendsItsSequenceInOrderAndWaits20Ms) {
    StartHub(FlashHub());
    EXPECT_TRUE(dev.EraseFlashEx());
    const std::vector<HubProperty::Sent>& s = property->sent;
    ASSERT_EQ(s.size(), 7u);
    struct Step {
        uint8_t request;
        uint16_t value, index;
        std::vector<uint8_t> out;
    };
    const Step steps[] = {
        {kSetVdCmd, 1, kMakerVendorId, {}},   {kWriteReg, 0, 0xD820, {0x01}}, {kWriteReg, 0, 0xD825, {0, 1, 0, 0}},
        {kWriteReg, 0, 0xD900, {0x00}},       {kReadReg, 0, 0xD800, {}},      {kWriteReg, 0, 0xD800, {}},
        {kEraseFlash, 0, 0, {}},
    };
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].Request(), steps[i].request);
        EXPECT_EQ(s[i].Value(), steps[i].value);
        EXPECT_EQ(s[i].Index(), steps[i].index);
        if (i != 5) {
            EXPECT_EQ(s[i].out, steps[i].out);
        }
    }
    // The control register comes back with bit 0 set; the erase follows 20 ms later.
    ASSERT_EQ(s[5].out.size(), 1u);
    EXPECT_EQ(s[5].out[0] & 0x01, 0x01);
    std::vector<sim::HubRequestRecord> r = hub->Requests();
    EXPECT_GE(r[6].atMs - r[5].atMs, 20u);
    std::vector<uint8_t> flash = hub->Flash();
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; }));
}

// A failed vendor-mode request ends the erase; failures of the register steps do not.
TEST_F(HubDevTest, EraseSequenceFailures) {
    struct Case {
        const char* fault;
        bool result;
        size_t sent;
        int ctrlWritten;  // the byte written back to 0xD800, -1: not checked
    };
    const Case cases[] = {
        {"SetVdCmd", false, 1, -1},
        {"WriteReg", false, 7, -1},  // the hub refuses an erase it was not prepared for
        {"ReadReg", true, 7, 0xFF},  // a failed read writes 0xFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        StartHub(FlashHub());
        hub->AddFault({c.fault, 1, sim::HubFaultKind::Stall});
        EXPECT_EQ(dev.EraseFlashEx(), c.result);
        ASSERT_EQ(property->sent.size(), c.sent);
        if (c.sent == 7) {
            EXPECT_EQ(property->sent.back().Request(), kEraseFlash);
        }
        if (c.ctrlWritten >= 0) {
            EXPECT_EQ(property->sent[5].out, std::vector<uint8_t>{static_cast<uint8_t>(c.ctrlWritten)});
        }
    }
}

// The status record's bits, as the probes and the version read see them.
TEST_F(HubDevTest, ProbesReadTheirStatusBits) {
    struct Case {
        const char* name;
        bool romCode, dualBank, statusFails;
        bool isRom, isDual;
        const char* romLine;
        int romLevel;
    };
    const Case cases[] = {
        {"flash", false, false, false, false, false, "dev is not rom code\n", 1},
        {"rom", true, false, false, true, false, "dev is rom code\n", 0},
        {"dual bank", false, true, false, false, true, "dev is not rom code\n", 1},
        {"no answer", false, true, true, false, false, "dev is not connect\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::HubConfig config = FlashHub();
        config.romCode = c.romCode;
        config.dualBank = c.dualBank;
        config.version = 0x012A;
        StartHub(config);
        if (c.statusFails) {
            for (uint32_t n = 1; n <= 3; ++n) hub->AddFault({"GetStatus", n, sim::HubFaultKind::Stall});
        }
        EXPECT_EQ(dev.IsRomCode(), c.isRom);
        EXPECT_EQ(LevelOf("CUSBDev::IsRomCode", c.romLine), c.romLevel);
        EXPECT_EQ(dev.IsDualBank(), c.isDual);
        if (!c.statusFails) {
            EXPECT_EQ(LevelOf("CUSBDev::IsDualBank", c.isDual ? "Flash is dual bank\n" : "Flash is not dual bank\n"),
                      c.isDual ? 0 : 1);
        }
        uint16_t version = 0x7777;
        EXPECT_EQ(dev.ReadVersionEx(&version), !c.statusFails);
        EXPECT_EQ(version, c.statusFails ? 0x7777 : c.romCode ? 0 : 0x012A);  // ROM code reports 0
    }
}

TEST_F(HubDevTest, ReadVersionExNeedsTheVendorModeRequest) {
    StartHub(FlashHub());
    hub->AddFault({"SetVdCmd", 1, sim::HubFaultKind::Stall});
    uint16_t version = 0x7777;
    EXPECT_FALSE(dev.ReadVersionEx(&version));
    EXPECT_EQ(version, 0x7777);
    EXPECT_EQ(RequestNames(), std::vector<std::string>{"SetVdCmd"});
}

// Selective suspend goes back on when a present hub is released, not when it restarts.
TEST_F(HubDevTest, RemoveSwitchesSelectiveSuspendBackOnOnlyForAPresentHub) {
    struct Case {
        uint32_t oldSS;
        int stateAtRemove;
        bool turnOn;
        const char* line;
        const char* after;
    };
    const Case cases[] = {
        {0xFFFFFFFF, kStateFlash, true, "dwOldSSValue is -1,Turn On SS\n", "FlashState"},
        {0xFFFFFFFF, kStateUnknown, true, "dwOldSSValue is -1,Turn On SS\n", "UnknownState"},
        {0xFFFFFFFF, kStateWait, false, "m_DevInst is 7,dwOldSSValue is -1,Not Need Set SS\n", "OfflineState"},
        {0, kStateFlash, false, "m_DevInst is 7,dwOldSSValue is 0,Not Need Set SS\n", "FlashState"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StartHub(FlashHub());
        CHubDev d;
        d.Arrive(7, c.oldSS);
        d.SetState(d.FindState(c.stateAtRemove));
        log = CaptureResponder();
        EXPECT_TRUE(d.Remove());
        EXPECT_EQ(property->turnedOnSS, c.turnOn ? std::vector<DEVINST>{7} : std::vector<DEVINST>{});
        EXPECT_EQ(LevelOf("CUSBDev::Remove", c.line), 0);
        EXPECT_EQ(d.GetState()->GetName(), c.after);
        EXPECT_FALSE(d.IsSameDevInst(7));
        EXPECT_EQ(LevelOf("CUSBDev::Remove", std::string("current state is ") + c.after + "\n"), 0);
    }
}

TEST_F(HubDevTest, ArrivalRecordsTheDeviceAndTheFirstSelectiveSuspendSetting) {
    dev.Arrive(5, 0xFFFFFFFF);
    EXPECT_TRUE(dev.IsSameDevInst(5));
    EXPECT_EQ(LevelOf("CUSBDev::Arrive", "current state is UnknownState\n"), 0);
    dev.Remove();
    dev.Arrive(6, 3);  // a later setting does not replace the first
    EXPECT_EQ(dev.GetOldSSValue(), 0xFFFFFFFFu);
    dev.Arrive(8);
    EXPECT_TRUE(dev.IsSameDevInst(8));
    EXPECT_EQ(dev.GetOldSSValue(), 0xFFFFFFFFu);
}

TEST_F(HubDevTest, SetDLSlaveAddrAnswersTrueWhenTheRequestFailed) {
    StartHub(FlashHub());
    EXPECT_FALSE(dev.SetDLSlaveAddr(2, 0x50));
    EXPECT_EQ(hub->DLSlaveAddr(), 0x50);
    EXPECT_EQ(hub->DLMode(), 2);
    hub->AddFault({"SetDLSlaveAddr", 2, sim::HubFaultKind::Stall});
    EXPECT_TRUE(dev.SetDLSlaveAddr(1, 0x51));
}

// The firmware reset: option 0 for the standard hub, option 2 with its entry and exit lines
// for the older one; each hub class accepts only its own option.
TEST_F(HubDevTest, EachHubClassResetsWithItsOwnOption) {
    for (bool oldHub : {false, true}) {
        for (bool oldClass : {false, true}) {
            SCOPED_TRACE(std::string(oldHub ? "older hub, " : "standard hub, ") + (oldClass ? "CHubDev2" : "CHubDev"));
            sim::HubConfig config = FlashHub();
            config.oldHub = oldHub;
            StartHub(config);
            std::unique_ptr<CHubDev> d = oldClass ? std::make_unique<CHubDev2>() : std::make_unique<CHubDev>();
            d->SetState(d->FindState(kStateFlash));
            bool accepted = oldHub == oldClass;
            EXPECT_EQ(d->ForceReset2Rom(), accepted);
            EXPECT_EQ(property->sent.back().Value(), oldClass ? 2 : 0);
            EXPECT_EQ(d->GetState()->GetName(), accepted ? "WaitState" : "FlashState");
            if (oldClass) {
                EXPECT_EQ(LevelOf("CHubDev2::Reset2RomEx", "Enter--->\n"), 1);
                EXPECT_EQ(LevelOf("CHubDev2::Reset2RomEx", accepted ? "<----Exit result is true\n"
                                                                     : "<----Exit result is false\n"),
                          1);
            }
        }
    }
}

TEST_F(HubDevTest, BlockAndI2CRequestsReachTheHub) {
    StartHub(FlashHub());
    const uint8_t first = 0x01;
    std::vector<uint8_t> data = Pattern(61), back(61);
    EXPECT_EQ(dev.VendorBlockWrite(&first, 0x02, 0x0010, data.data(), 61, 5000), 0u);
    EXPECT_EQ(dev.VendorBlockRead(&first, 0x02, 0x0010, back.data(), 61, 5000), 0u);
    EXPECT_EQ(back, data);

    const uint8_t bytes[3] = {0xA1, 0xB2, 0xC3};
    uint8_t read[3] = {};
    EXPECT_NE(dev.I2CWriteImpl(0x00500004, bytes, 3), 0u);  // not configured yet: refused
    EXPECT_EQ(LevelOf("CUSBDev::I2CWriteImpl",
                      "Write Data Fail,ErrorCode:0x0000001f,steup pkt:0x40,0xc6,0x04,0x00,0x50,0x00,0x03,0x00\n"),
              3);
    EXPECT_EQ(dev.I2CConfigImpl(0x00, 0x64, 0x00), 0u);
    EXPECT_EQ(dev.I2CWriteImpl(0x00500004, bytes, 3), 0u);
    EXPECT_EQ(dev.I2CReadImpl(0x00500004, read, 3), 0u);
    EXPECT_TRUE(std::equal(bytes, bytes + 3, read));

    size_t sent = property->sent.size();
    EXPECT_EQ(dev.I2CWriteImpl(0, bytes, 0), 0xFFFFFFFFu);
    EXPECT_EQ(dev.I2CReadImpl(0, read, 0), 0xFFFFFFFFu);
    EXPECT_EQ(property->sent.size(), sent);
    EXPECT_EQ(LevelOf("CUSBDev::I2CWriteImpl", "Write Data Fail,Data Length is < 1,Value:0\n"), 3);
    EXPECT_EQ(LevelOf("CUSBDev::I2CReadImpl", "Read Data Fail,Data Length is < 1,Value:0\n"), 3);
}

TEST_F(HubDevTest, I2CConfigFailureLogsItsSetupPacket) {
    StartHub(FlashHub());
    hub->AddFault({"I2CConfig", 1, sim::HubFaultKind::Stall});
    EXPECT_EQ(dev.I2CConfigImpl(0x12, 0x34, 0x05), 31u);
    EXPECT_EQ(LevelOf("CUSBDev::I2CConfigImpl",
                      "Config Data Fail,steup pkt:0x40,0xf6,0x34,0x12,0x85,0x80,0x00,0x00\n"),
              3);
}

// ---- Identification and matchers -------------------------------------------------------

namespace {

// A matcher that answers as told and records that it was asked.
class ScriptedMatch : public IMatch {
public:
    ScriptedMatch(bool answer, std::vector<int>& asked, int id) : m_answer(answer), m_asked(asked), m_id(id) {}
    bool Match(DEVINST, IDev*) override {
        m_asked.push_back(m_id);
        return m_answer;
    }

private:
    bool m_answer;
    std::vector<int>& m_asked;
    int m_id;
};

// A hub device whose matcher list a test fills itself.
class MatchListDev : public CHubDev {
public:
    void Use(IMatch* match) { m_lstMatch.push_back(match); }
};

}  // namespace

TEST_F(HubDevTest, IsMatchAsksEveryMatcherInOrderUntilOneRefuses) {
    MatchListDev d;
    EXPECT_TRUE(d.IsMatch(1234));  // no matchers: every device instance
    std::vector<int> asked;
    ScriptedMatch yes(true, asked, 1), no(false, asked, 2), never(true, asked, 3);
    d.Use(&yes);
    d.Use(&no);
    d.Use(&never);
    EXPECT_FALSE(d.IsMatch(1234));
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
}

TEST_F(HubDevTest, IdentificationCreatesEachMatcherOnceInTheOrderFirstNeeded) {
    CHubDev d;
    d.SetTopo(2, 3);
    d.AddVidPid(0x1234, 0x0A1B);
    d.AddVidPid(0x5678, 0x0C0D);
    d.SetLocation(u"PCIROOT(0)#USB(1)");
    d.SetVidPid(1, 2);
    ASSERT_EQ(d.GetMatchers().size(), 2u);
    EXPECT_NE(dynamic_cast<CTopoMatch*>(d.GetMatchers().front()), nullptr);
    EXPECT_NE(dynamic_cast<CVidPidMatch*>(d.GetMatchers().back()), nullptr);

    int pid = 0, vid = 0;
    uint32_t index = 1;
    EXPECT_TRUE(d.GetVidPid(&pid, &vid, &index));
    EXPECT_EQ(vid, 0x0C0D);
    EXPECT_EQ(pid, 0x5678);
    d.RemoveVidPid(0x1234, 0x0A1B);
    index = 0;
    EXPECT_TRUE(d.GetVidPid(&pid, &vid, &index));
    EXPECT_EQ(vid, 0x0C0D);
    index = 1;
    EXPECT_FALSE(d.GetVidPid(&pid, &vid, &index));
    EXPECT_EQ(d.GetLevel(), 2);
    EXPECT_EQ(d.GetPort(), 3);
    EXPECT_EQ(d.GetLocation(), u"PCIROOT(0)#USB(1)");
}
