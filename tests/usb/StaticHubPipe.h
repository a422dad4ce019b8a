#pragma once
// Endpoint 0 of a hub that only enumerates (the root hub, the plain hubs on the way to the
// emulated one): its device and configuration descriptors, the language list, its status;
// every other request stalls, as a hub without the maker's vendor commands answers them.
#include <vector>

#include "tests/usb/ControlPipe.h"
#include "tests/usb/UsbDescriptors.h"

namespace usbtest {

class StaticHubPipe final : public IControlPipe {
public:
    explicit StaticHubPipe(const HubIdentity& identity);
    ControlOutcome Control(const uint8_t setup[8], uint8_t* data, uint32_t capacity) override;

private:
    std::vector<uint8_t> m_device;
    std::vector<uint8_t> m_config;
};

}  // namespace usbtest
