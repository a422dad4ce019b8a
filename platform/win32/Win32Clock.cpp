#include <windows.h>

#include "platform/Clock.h"

namespace plat {
namespace {
class Win32Clock final : public IClock {
public:
    void Sleep(uint32_t ms) override { ::Sleep(ms); }
    uint64_t NowMs() override { return GetTickCount64(); }
};
}  // namespace

IClock& RealClock() {
    static Win32Clock clock;
    return clock;
}

}  // namespace plat
