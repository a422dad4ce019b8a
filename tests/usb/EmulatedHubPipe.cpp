#include "tests/usb/EmulatedHubPipe.h"

namespace usbtest {

ControlOutcome EmulatedHubPipe::Control(const uint8_t setup[8], uint8_t* data, uint32_t capacity) {
    ControlOutcome out;
    const uint64_t startUs = m_clock.NowUs();
    uint32_t length = capacity;
    const sim::HubResult result = m_hub.ControlTransfer(setup, data, length, 0);
    out.durationUs = m_clock.NowUs() - startUs;
    switch (result) {
        case sim::HubResult::Ok:
            out.kind = ControlOutcome::Kind::Done;
            out.length = length;
            break;
        case sim::HubResult::Stall:
            out.kind = ControlOutcome::Kind::Stall;
            break;
        case sim::HubResult::Timeout:
            out.kind = ControlOutcome::Kind::Never;
            break;
        case sim::HubResult::NoDevice:
        case sim::HubResult::Suspended:
            // No handshake: the host controller gives up after its retries.
            out.kind = ControlOutcome::Kind::NoAnswer;
            break;
    }
    return out;
}

}  // namespace usbtest
