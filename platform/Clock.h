#pragma once
// The clock seam: every wait of the system goes through the process's clock, so that the
// simulated machine can run waits on virtual time.
#include <cstdint>

namespace plat {

class IClock {
public:
    virtual ~IClock() = default;
    // Blocks the calling thread for `ms` milliseconds. A virtual clock advances its time by
    // `ms` instead (and runs whatever is due in that time). Any thread may call it.
    virtual void Sleep(uint32_t ms) = 0;
    // Monotonic milliseconds since an arbitrary start; never decreases.
    virtual uint64_t NowMs() = 0;
};

// The clock in use: the one installed with SetClock, else this platform's real clock.
IClock& Clock();
// Installs `clock` for the whole module (nullptr restores the real clock). The caller keeps
// ownership. Not synchronised: install before any thread waits.
void SetClock(IClock* clock);

// The platform's real clock (what Clock() returns when nothing is installed).
IClock& RealClock();

}  // namespace plat
