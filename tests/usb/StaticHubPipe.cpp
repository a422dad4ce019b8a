/*
 * Answers endpoint-0 requests of a hub that only enumerates, using two prebuilt descriptors and
 * fixed replies; any request without a reply stalls.
 */
#include "tests/usb/StaticHubPipe.h"

#include <algorithm>
#include <cstring>

namespace usbtest {

StaticHubPipe::StaticHubPipe(const HubIdentity& identity)
    : m_device(HubDeviceDescriptor(identity)), m_config(HubConfigDescriptor(identity.protocol)) {}

ControlOutcome StaticHubPipe::Control(const uint8_t setup[8], uint8_t* data, uint32_t capacity) {
    ControlOutcome out;
    // wValue and wLength are little-endian in the setup packet.
    const uint16_t wValue = static_cast<uint16_t>(setup[2] | setup[3] << 8);
    const uint16_t wLength = static_cast<uint16_t>(setup[6] | setup[7] << 8);
    std::vector<uint8_t> reply;
    if (setup[0] == 0x80 && setup[1] == 0x06) {  // GET_DESCRIPTOR
        const uint8_t type = static_cast<uint8_t>(wValue >> 8);
        const uint8_t index = static_cast<uint8_t>(wValue & 0xFF);
        if (type == 1 && index == 0) reply = m_device;
        if (type == 2 && index == 0) reply = m_config;
        // Only string index 0, the language list, is answered; every other string stalls.
        if (type == 3 && index == 0) reply = {4, 3, 0x09, 0x04};
    } else if (setup[0] == 0x80 && setup[1] == 0x00 && wLength == 2) {  // GET_STATUS: self-powered
        reply = {0x01, 0x00};
    }
    if (reply.empty()) {
        out.kind = ControlOutcome::Kind::Stall;
        return out;
    }
    // The reply is cut to the smallest of its size, wLength and capacity: a read of the
    // configuration descriptor with wLength 9 gets 9 bytes.
    out.length = std::min<uint32_t>({static_cast<uint32_t>(reply.size()), wLength, capacity});
    std::memcpy(data, reply.data(), out.length);
    return out;
}

}  // namespace usbtest
