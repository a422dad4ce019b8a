#pragma once
// A device's side of endpoint 0 on the emulated bus: the testbed's bus thread hands it each
// control transfer that a process submitted through usbfs.
#include <cstdint>

namespace usbtest {

struct ControlOutcome {
    enum class Kind {
        Done,      // the status stage completed; `length` bytes moved in the data stage
        Stall,     // the device answered with STALL (the URB ends with EPIPE)
        NoAnswer,  // no handshake from the device (EPROTO): it is resetting or powered off
        Never,     // the device never completes it; only the host's time-out ends the URB
    };
    Kind kind = Kind::Done;
    uint32_t length = 0;
    uint64_t durationUs = 0;  // how long the transfer occupies the device
};

class IControlPipe {
public:
    virtual ~IControlPipe() = default;
    // Runs one control transfer. `setup` is the 8-byte setup packet; `data` holds the OUT
    // data stage, or receives the IN data stage, `capacity` bytes at most. Called on the bus
    // thread only, one transfer at a time.
    virtual ControlOutcome Control(const uint8_t setup[8], uint8_t* data, uint32_t capacity) = 0;
};

}  // namespace usbtest
