#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace plat {
namespace {
class PosixClock final : public IClock {
public:
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    uint64_t NowMs() override {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};
}  // namespace

IClock& RealClock() {
    static PosixClock clock;
    return clock;
}

}  // namespace plat
