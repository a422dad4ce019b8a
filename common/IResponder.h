#pragma once

// A subscriber of the message hub. The hub calls every operation with its lock held, so a
// responder must not call back into the hub. Text pointers are valid only during the call.
class IResponder {
public:
    virtual ~IResponder() = default;
    // One complete timestamped log line ("[y-m-d, h:m:s]  In place, message"); `level`:
    // 0 detail, 1 flow, 3 error.
    virtual void OnMessage(const char* text, int level) = 0;
    // A bare text without header; `kind`: 0 failure outcome, 1 success outcome, 2 plain or
    // progress text.
    virtual void OnText(const char* text, int kind) = 0;
    // A waiting phase and the whole seconds that remain of it.
    virtual void OnCountdown(const char* text, int secondsLeft, int tag) = 0;
    // The whole-percent progress (0-100) of the running update.
    virtual void OnProgress(int percent) = 0;
    // The lowest level that OnMessage passes on.
    virtual void SetLevel(int level) = 0;
};

// Message levels and text kinds as the callers use them.
enum MsgLevel : int { kLevelDetail = 0, kLevelFlow = 1, kLevelError = 3 };
enum TextKind : int { kTextFailure = 0, kTextSuccess = 1, kTextPlain = 2 };
