// The hub states: what each state answers to each operation, and every transition.
#include <functional>

#include "plugin/engine/HubDev.h"
#include "tests/engine/EngineScene.h"

namespace {

const char* const kStateNames[] = {"OfflineState", "UnknownState", "RomState", "FlashState", "WaitState"};

enum Op { kReset2Rom, kReset2Flash, kWriteFlash, kCheckFlash, kDevReadVersion, kDevErase };
const char* const kOpNames[] = {"Reset2Rom", "Reset2Flash", "WriteFlash", "CheckFlash", "DevReadVersion", "DevErase"};

bool RunOp(CHubDev& dev, Op op, uint16_t* version) {
    switch (op) {
        case kReset2Rom: return dev.Reset2Rom();
        case kReset2Flash: return dev.Reset2Flash();
        case kWriteFlash: return dev.WriteFlash();
        case kCheckFlash: return dev.CheckFlash();
        case kDevReadVersion: return dev.DevReadVersion(version);
        case kDevErase: return dev.DevErase();
    }
    return false;
}

}  // namespace

class StateTest : public EngineScene {
protected:
    void Enter(int key) { dev->SetState(dev->FindState(key)); }
    std::string Current() { return dev->GetState()->GetName(); }

    std::unique_ptr<CHubDev> dev = std::make_unique<CHubDev>();
};

TEST_F(StateTest, ANewDeviceIsOfflineAndEachStateSaysWhetherItIsOnline) {
    EXPECT_EQ(Current(), "OfflineState");
    for (int key = kStateOffline; key <= kStateWait; ++key) {
        SCOPED_TRACE(kStateNames[key]);
        Enter(key);
        EXPECT_EQ(Current(), kStateNames[key]);
        EXPECT_EQ(dev->IsOnline(), key != kStateOffline);
        EXPECT_EQ(dev->IsOffline(), key == kStateOffline);
    }
    EXPECT_EQ(dev->FindState(5), nullptr);
}

// Offline, Unknown and Wait refuse every flash operation with their own line and send nothing.
TEST_F(StateTest, AbsentUnprobedAndRestartingHubsRefuseEveryFlashOperation) {
    StartHub(FlashHub());
    struct Refusing {
        int key;
        const char* cls;
        const char* prefix;
    };
    const Refusing states[] = {{kStateOffline, "COfflineState", "offline"},
                               {kStateUnknown, "CUnknownState", "unknown"},
                               {kStateWait, "CWaitState", "wait mode"}};
    const char* const what[] = {"reset2rom", "reset2flash", "write flash", "check flash", "read version",
                                "erase flash"};
    for (const Refusing& s : states) {
        for (int op = kReset2Rom; op <= kDevErase; ++op) {
            SCOPED_TRACE(std::string(s.cls) + "::" + kOpNames[op]);
            Enter(s.key);
            ClearRecords();
            uint16_t version = 0x1111;
            EXPECT_FALSE(RunOp(*dev, static_cast<Op>(op), &version));
            EXPECT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(LevelOf(std::string(s.cls) + "::" + kOpNames[op],
                              std::string(s.prefix) + " not support " + what[op] + "\n"),
                      1);
            EXPECT_TRUE(property->sent.empty());
            EXPECT_EQ(version, 0x1111);
            EXPECT_EQ(Current(), kStateNames[s.key]);
        }
    }
}

// Rom and Flash hand each operation to the device operation that does the work.
TEST_F(StateTest, RomAndFlashForwardToTheHubOperations) {
    struct Case {
        int key;
        Op op;
        bool dualBank;
        bool result;
        std::vector<std::string> requests;
        int after;
    };
    // Runs of the same request count once here (the request tests check each one).
    const std::vector<std::string> erase = {"SetVdCmd", "WriteReg", "ReadReg", "WriteReg", "EraseFlash"};
    const Case cases[] = {
        {kStateRom, kReset2Rom, false, true, {"FWReset"}, kStateWait},
        {kStateFlash, kReset2Rom, false, true, {"GetStatus", "FWReset"}, kStateWait},
        // A dual-bank flash is written while the firmware runs: no reset.
        {kStateFlash, kReset2Rom, true, true, {"GetStatus"}, kStateFlash},
        {kStateRom, kReset2Flash, false, true, {"Reset2Flash"}, kStateWait},
        {kStateFlash, kReset2Flash, false, true, {"Reset2Flash"}, kStateWait},
        {kStateRom, kWriteFlash, false, true, {"SetVdCmd", "WriteFlash"}, kStateRom},
        {kStateFlash, kWriteFlash, true, true, {"SetVdCmd", "WriteFlash"}, kStateFlash},
        // In ROM code the image is always read back, even when the hub could check itself.
        {kStateRom, kCheckFlash, false, true, {"ReadFlash"}, kStateRom},
        {kStateFlash, kCheckFlash, false, true, {"GetStatus", "VerifyFlash"}, kStateFlash},
        {kStateRom, kDevReadVersion, false, false, {}, kStateRom},
        {kStateFlash, kDevReadVersion, false, true, {"SetVdCmd", "GetStatus"}, kStateFlash},
        {kStateRom, kDevErase, false, true, erase, kStateRom},
        {kStateFlash, kDevErase, false, true, erase, kStateFlash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kStateNames[c.key]) + " " + kOpNames[c.op] + (c.dualBank ? " dual bank" : ""));
        sim::HubConfig config = FlashHub();
        config.dualBank = c.dualBank;
        config.romCode = c.key == kStateRom;
        StartHub(config);
        dev = std::make_unique<CHubDev>();
        // The factory image is what the device holds, so a read-back of it compares equal.
        dev->SetFwBuf(hub->Flash());
        Enter(c.key);
        ASSERT_EQ(CRequestCMD::GetInstance()->VqHub_SetVdCmd(hubproto::kModeCommand), 0u);
        ClearRecords();
        uint16_t version = 0;
        EXPECT_EQ(RunOp(*dev, c.op, &version), c.result);
        std::vector<std::string> names = RequestNames();
        names.erase(std::unique(names.begin(), names.end()), names.end());
        EXPECT_EQ(names, c.requests);
        EXPECT_EQ(Current(), kStateNames[c.after]);
        if (c.op == kDevReadVersion && c.result) {
            EXPECT_EQ(version, 0x0100);
        }
    }
}

TEST_F(StateTest, RomLogsItsOwnLinesForResetAndVersion) {
    sim::HubConfig config = BlankRomHub();
    StartHub(config);
    Enter(kStateRom);
    uint16_t version = 0;
    EXPECT_FALSE(dev->DevReadVersion(&version));
    EXPECT_EQ(LevelOf("CRomMode::DevReadVersion", "Current Version is RomCode\n"), 0);
    EXPECT_TRUE(property->sent.empty());
    EXPECT_TRUE(dev->Reset2Rom());
    EXPECT_EQ(LevelOf("CRomMode::Reset2Rom", "rom code support reset2Rom\n"), 0);
    EXPECT_EQ(LevelOf("CUSBDev::Reset2RomEx", "current state is WaitState\n"), 0);
}

// Every event in every state: only the listed transitions move; everything else stays.
TEST_F(StateTest, TransitionTable) {
    enum Event { kArrive, kRemove, kJudgeRom, kJudgeFlash, kJudgeNoAnswer, kResetToRom, kResetToFlash, kResetState };
    const char* const eventNames[] = {"Arrive",       "Remove",      "JudgeCodeMode rom",  "JudgeCodeMode flash",
                                      "JudgeCodeMode no answer", "Reset2RomEx", "Reset2FlashEx", "ResetState"};
    constexpr int O = kStateOffline, U = kStateUnknown, R = kStateRom, F = kStateFlash, W = kStateWait;
    // to[event][from]
    const int to[8][5] = {
        /* Arrive        */ {U, U, R, F, W},
        /* Remove        */ {O, U, R, F, O},
        /* Judge rom     */ {O, R, R, F, W},
        /* Judge flash   */ {O, F, R, F, W},
        /* Judge silent  */ {O, F, R, F, W},
        /* Reset2RomEx   */ {O, U, W, W, W},
        /* Reset2FlashEx */ {O, U, W, W, W},
        /* ResetState    */ {O, O, O, O, O},
    };
    for (int event = kArrive; event <= kResetState; ++event) {
        for (int from = O; from <= W; ++from) {
            SCOPED_TRACE(std::string(eventNames[event]) + " in " + kStateNames[from]);
            sim::HubConfig config = event == kJudgeRom ? BlankRomHub() : FlashHub();
            StartHub(config);
            if (event == kJudgeNoAnswer) hub->AddFault({"GetStatus", 1, sim::HubFaultKind::Stall});
            dev = std::make_unique<CHubDev>();
            Enter(from);
            switch (event) {
                case kArrive: EXPECT_TRUE(dev->Arrive(7)); break;
                case kRemove: EXPECT_TRUE(dev->Remove()); break;
                case kJudgeRom:
                case kJudgeFlash:
                case kJudgeNoAnswer: dev->JudgeCodeMode(dev.get()); break;
                case kResetToRom: EXPECT_TRUE(dev->Reset2RomEx()); break;
                case kResetToFlash: EXPECT_TRUE(dev->Reset2FlashEx()); break;
                case kResetState: dev->ResetState(); break;
            }
            EXPECT_EQ(Current(), kStateNames[to[event][from]]);
        }
    }
}

// A complete update of a single-bank hub, driven as the update flow and discovery drive it;
// the hub really restarts on the virtual clock.
TEST_F(StateTest, AnUpdateWalksTheStatesInOrderAndLeavesTheNewFirmwareRunning) {
    StartHub(FlashHub());
    dev->SetFwBuf(sim::MakeFirmwareImage(0x0203, 0x9000));
    std::vector<std::string> seen;
    auto step = [&](bool ok) {
        EXPECT_TRUE(ok) << "after " << (seen.empty() ? "start" : seen.back());
        seen.push_back(Current());
    };
    step(dev->Arrive(7, 0));
    dev->JudgeCodeMode(dev.get());
    step(true);
    step(dev->Reset2Rom());
    clock.Sleep(2000);  // the hub leaves and comes back running ROM code
    step(dev->Remove());
    step(dev->Arrive(8, 0));
    dev->JudgeCodeMode(dev.get());
    step(true);
    step(dev->DevErase());
    step(dev->WriteFlash());
    step(dev->CheckFlash());
    step(dev->Reset2Flash());
    clock.Sleep(2000);
    step(dev->Remove());
    step(dev->Arrive(9, 0));
    dev->JudgeCodeMode(dev.get());
    step(true);
    uint16_t version = 0;
    step(dev->DevReadVersion(&version));
    EXPECT_EQ(version, 0x0203);
    EXPECT_EQ(seen, (std::vector<std::string>{"UnknownState", "FlashState", "WaitState", "OfflineState",
                                              "UnknownState", "RomState", "RomState", "RomState", "RomState",
                                              "WaitState", "OfflineState", "UnknownState", "FlashState",
                                              "FlashState"}));
}
