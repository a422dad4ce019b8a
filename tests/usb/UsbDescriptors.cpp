/*
 * Builds the raw bytes of a hub's standard USB descriptors: the 18-byte device descriptor from a
 * HubIdentity, and the configuration descriptor with its interface and interrupt endpoint.
 * SysfsDescriptors joins the two in the order the sysfs "descriptors" attribute holds them.
 * HexBytes renders any byte vector as hex text. Multi-byte fields are written little-endian
 * through Lo and Hi, as USB requires.
 */
#include "tests/usb/UsbDescriptors.h"

namespace usbtest {

namespace {

// USB descriptors store 16-bit fields low byte first, so each field is written as Lo then Hi.
uint8_t Lo(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t Hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

}  // namespace

std::vector<uint8_t> HubDeviceDescriptor(const HubIdentity& id) {
    // Fields in standard order: bLength 18, type 1 (device), bcdUSB, class 0x09 (hub), subclass 0,
    // bDeviceProtocol from the identity, 64-byte endpoint 0, VID, PID, bcdDevice, three zero
    // string indexes, one configuration.
    return {18,           1,           Lo(id.bcdUsb), Hi(id.bcdUsb), 0x09,          0x00,
            id.protocol,  64,          Lo(id.vid),    Hi(id.vid),    Lo(id.pid),    Hi(id.pid),
            Lo(id.bcdDevice), Hi(id.bcdDevice), 0,    0,             0,             1};
}

std::vector<uint8_t> HubConfigDescriptor(uint8_t protocol) {
    // Self-powered, remote wake-up; interrupt IN endpoint of 1 byte polled every 2^11
    // microframes (bInterval 0x0C at high speed).
    const uint8_t endpoint[] = {7, 5, 0x81, 0x03, 0x01, 0x00, 0x0C};
    std::vector<uint8_t> body;
    // Each call appends a 9-byte interface descriptor (interface 0, the given alternate, one
    // endpoint, class 0x09) and a copy of the 7-byte endpoint, so 16 bytes per call.
    auto addInterface = [&](uint8_t alternate, uint8_t ifProtocol) {
        body.insert(body.end(), {9, 4, 0, alternate, 1, 0x09, 0x00, ifProtocol, 0});
        body.insert(body.end(), std::begin(endpoint), std::end(endpoint));
    };
    // Protocol 2 gives interface protocol 1 on alternate 0 plus alternate 1 with protocol 2; any
    // other value gives a single alternate with interface protocol 0.
    addInterface(0, protocol == 2 ? 1 : 0);
    if (protocol == 2) addInterface(1, 2);
    // wTotalLength includes the 9-byte configuration header: 9 + 16 = 25 with one alternate, 9 +
    // 32 = 41 with two.
    const uint16_t total = static_cast<uint16_t>(9 + body.size());
    std::vector<uint8_t> config = {9, 2, Lo(total), Hi(total), 1, 1, 0, 0xE0, 0};
    config.insert(config.end(), body.begin(), body.end());
    return config;
}

std::vector<uint8_t> SysfsDescriptors(const HubIdentity& id) {
    std::vector<uint8_t> bytes = HubDeviceDescriptor(id);
    std::vector<uint8_t> config = HubConfigDescriptor(id.protocol);
    bytes.insert(bytes.end(), config.begin(), config.end());
    return bytes;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High nibble first, so 0xA5 becomes "a5".
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

}  // namespace usbtest
