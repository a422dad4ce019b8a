#pragma once
// Endpoint 0 of the emulated hub: each transfer goes to sim::EmulatedHub, whose clock it
// moves by the transfer's modelled time. The URB carries no time-out (usbfs leaves that to
// the process), so the hub is asked without one: a transfer it never completes comes back
// as Never and ends only when the process discards it.
#include "sim/clock/VirtualClock.h"
#include "sim/hub/EmulatedHub.h"
#include "tests/usb/ControlPipe.h"

namespace usbtest {

class EmulatedHubPipe final : public IControlPipe {
public:
    EmulatedHubPipe(sim::EmulatedHub& hub, sim::VirtualClock& clock) : m_hub(hub), m_clock(clock) {}
    ControlOutcome Control(const uint8_t setup[8], uint8_t* data, uint32_t capacity) override;

private:
    sim::EmulatedHub& m_hub;
    sim::VirtualClock& m_clock;
};

}  // namespace usbtest
