#include "common/Msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/Host.h"
#include "platform/Text.h"

namespace {

// What the platform code reports about its failures becomes log lines of the module's hub.
class CPlatformReports final : public plat::IDiagnostics {
public:
    CPlatformReports() { plat::SetDiagnostics(this); }
    ~CPlatformReports() override { plat::SetDiagnostics(nullptr); }
    void Report(int level, const char* place, const char* text) override {
        CMsg::GetInstance()->Print(level, place, "%s", text);
    }
};

}  // namespace

CMsg* CMsg::GetInstance() {
    static CMsg instance;  // thread-safe one-time initialisation
    static CPlatformReports reports;
    return &instance;
}

void CMsg::AddResponder(IResponder* r) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_responders.push_back(r);
}

void CMsg::RemoveResponder(IResponder* r) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_responders.remove(r);
}

void CMsg::RemoveAllResponders() { m_responders.clear(); }

template <typename Fn>
void CMsg::Broadcast(Fn&& fn) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (IResponder* r : m_responders) fn(r);
}

int CMsg::FormatHeader(char* buffer, const char* func) {
    plat::DateTime now = plat::Host().LocalNow();
    int n = std::snprintf(buffer, kBufferSize, "[%d-%d-%d, %d:%d:%d]  In %s, ", now.year, now.month, now.day, now.hour,
                          now.minute, now.second, func ? func : "");
    return n < 0 ? 0 : (n >= kBufferSize ? kBufferSize - 1 : n);
}

void CMsg::Print(int level, const char* func, const char* fmt, ...) {
    char buffer[kBufferSize] = {};
    int used = FormatHeader(buffer, func);
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer + used, static_cast<size_t>(kBufferSize - used), fmt, args);
    va_end(args);
    Broadcast([&](IResponder* r) { r->OnMessage(buffer, level); });
}

void CMsg::PrintW(int level, const char* func, const wchar_t* fmt, ...) {
    char buffer[kBufferSize] = {};
    int used = FormatHeader(buffer, func);
    wchar_t wide[kBufferSize] = {};
    va_list args;
    va_start(args, fmt);
    int n = std::vswprintf(wide, kBufferSize, fmt, args);
    va_end(args);
    if (n >= 0) {
        std::string text = plat::WideToAnsi(std::wstring(wide, static_cast<size_t>(n)));
        if (static_cast<size_t>(used) + text.size() + 1 <= static_cast<size_t>(kBufferSize))
            std::memcpy(buffer + used, text.c_str(), text.size() + 1);
    }
    Broadcast([&](IResponder* r) { r->OnMessage(buffer, level); });
}

void CMsg::PrintRaw(int kind, const char* fmt, ...) {
    char buffer[kBufferSize] = {};
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, kBufferSize, fmt, args);
    va_end(args);
    Broadcast([&](IResponder* r) { r->OnText(buffer, kind); });
}

void CMsg::NotifyCountdown(const char* text, int secondsLeft, int tag) {
    Broadcast([&](IResponder* r) { r->OnCountdown(text, secondsLeft, tag); });
}

void CMsg::NotifyProgress(int percent) {
    Broadcast([&](IResponder* r) { r->OnProgress(percent); });
}
