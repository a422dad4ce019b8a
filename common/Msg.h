#pragma once
// The module's message hub: every log line, bare text, countdown and progress value of the
// module is handed to it and passed, in order, to every attached responder.
#include <list>
#include <mutex>

#include "common/IResponder.h"

#if defined(__GNUC__)
#define UPDECK_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define UPDECK_PRINTF(fmt, args)
#endif

// The responder list and its lock. The list does not own the responders.
class CMsgBase {
public:
    CMsgBase() = default;
    CMsgBase(const CMsgBase&) = delete;
    CMsgBase& operator=(const CMsgBase&) = delete;
    virtual ~CMsgBase() = default;

protected:
    std::list<IResponder*> m_responders;
    std::mutex m_lock;  // not recursive: a responder must not call back into the hub
};

class CMsg : public CMsgBase {
public:
    static constexpr int kBufferSize = 1024;

    // The module's single hub, created on first use (thread-safe) and destroyed at unload.
    static CMsg* GetInstance();

    // Appends `r` to the list under the lock. Adding the same responder twice makes it
    // receive every message twice.
    void AddResponder(IResponder* r);
    // Takes every entry of `r` out of the list under the lock, without deleting it; after the
    // call the hub no longer reaches `r`. A subscriber that goes away before the process ends
    // (a window) calls it.
    void RemoveResponder(IResponder* r);
    // Empties the list without deleting or notifying the responders. Does not take the lock:
    // call it only when no other thread broadcasts.
    void RemoveAllResponders();

    // A log line: "[y-m-d, h:m:s]  " in local time without leading zeros, "In <func>, ", then
    // the formatted message, cut to the 1024-byte line buffer; OnMessage on every responder.
    void Print(int level, const char* func, const char* fmt, ...) UPDECK_PRINTF(4, 5);
    // The same with a wide format (use %ls for wide strings); the text is converted to the
    // ANSI code page and appended only when header, text and terminator fit in the buffer.
    void PrintW(int level, const char* func, const wchar_t* fmt, ...);
    // A bare text of at most 1023 bytes; OnText on every responder.
    void PrintRaw(int kind, const char* fmt, ...) UPDECK_PRINTF(3, 4);
    // OnCountdown on every responder.
    void NotifyCountdown(const char* text, int secondsLeft, int tag);
    // OnProgress on every responder.
    void NotifyProgress(int percent);

    ~CMsg() override = default;

private:
    CMsg() = default;
    // Writes the header and the place into `buffer`; returns the length written.
    static int FormatHeader(char* buffer, const char* func);
    template <typename Fn>
    void Broadcast(Fn&& fn);
};
