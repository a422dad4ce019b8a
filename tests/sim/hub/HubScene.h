#pragma once
// Raw control transfers to an emulated hub, and the request sequences a host runs on it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/hub/EmulatedHub.h"

namespace hubtest {

constexpr uint8_t kOut = 0x40;
constexpr uint8_t kIn = 0xC0;
constexpr uint16_t kMaker = sim::kDefaultMakerVendorId;

struct Reply {
    sim::HubResult result;
    std::vector<uint8_t> data;  // what an IN transfer returned
};

inline sim::HubResult Transfer(sim::EmulatedHub& hub, uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                               std::vector<uint8_t>& data, uint16_t length, uint32_t timeoutMs = 5000) {
    uint8_t setup[8] = {type,
                        request,
                        static_cast<uint8_t>(value),
                        static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(index),
                        static_cast<uint8_t>(index >> 8),
                        static_cast<uint8_t>(length),
                        static_cast<uint8_t>(length >> 8)};
    uint32_t size = static_cast<uint32_t>(data.size());
    sim::HubResult r = hub.ControlTransfer(setup, data.empty() ? nullptr : data.data(), size, timeoutMs);
    if (type & 0x80) data.resize(size);
    return r;
}

inline sim::HubResult Out(sim::EmulatedHub& hub, uint8_t request, uint16_t value, uint16_t index,
                          std::vector<uint8_t> data = {}, uint32_t timeoutMs = 5000) {
    return Transfer(hub, kOut, request, value, index, data, static_cast<uint16_t>(data.size()), timeoutMs);
}

inline Reply In(sim::EmulatedHub& hub, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                uint8_t type = kIn) {
    Reply reply{sim::HubResult::Ok, std::vector<uint8_t>(length)};
    reply.result = Transfer(hub, type, request, value, index, reply.data, length);
    return reply;
}

inline sim::HubResult SetMode(sim::EmulatedHub& hub, uint8_t mode) { return Out(hub, 0x02, mode, kMaker); }
inline Reply Status(sim::EmulatedHub& hub) { return In(hub, 0x09, 0, 0, 20); }

// The erase sequence; `skip` leaves out one of its steps 2 to 7 (7: the 20 ms wait); the erase
// request itself carries `value` and `index`.
inline sim::HubResult Erase(sim::EmulatedHub& hub, sim::VirtualClock& clock, int skip = 0, uint16_t value = 0,
                            uint16_t index = 0) {
    if (SetMode(hub, 1) != sim::HubResult::Ok) return sim::HubResult::Stall;
    if (skip != 2) Out(hub, 0x0E, 0, 0xD820, {0x01});
    if (skip != 3) Out(hub, 0x0E, 0, 0xD825, {0x00, 0x01, 0x00, 0x00});
    if (skip != 4) Out(hub, 0x0E, 0, 0xD900, {0x00});
    uint8_t ctrl = 0xFF;
    Reply r = In(hub, 0x0D, 0, 0xD800, 1);
    if (r.result == sim::HubResult::Ok) ctrl = r.data[0];
    if (skip != 6) Out(hub, 0x0E, 0, 0xD800, {static_cast<uint8_t>(ctrl | 0x01)});
    if (skip != 7) clock.Sleep(20);
    return Out(hub, 0xE8, value, index);
}

// Mode 3, then the image in 4096-byte requests from flash offset 0; the first failure ends it.
inline sim::HubResult WriteImage(sim::EmulatedHub& hub, const std::vector<uint8_t>& image) {
    SetMode(hub, 3);
    for (size_t at = 0; at < image.size(); at += 4096) {
        size_t n = std::min<size_t>(4096, image.size() - at);
        sim::HubResult r = Out(hub, 0xC8, static_cast<uint16_t>(at), static_cast<uint16_t>(at >> 16),
                               std::vector<uint8_t>(image.begin() + at, image.begin() + at + n));
        if (r != sim::HubResult::Ok) return r;
    }
    return sim::HubResult::Ok;
}

inline sim::HubResult Verify(sim::EmulatedHub& hub) { return Out(hub, 0xD9, 1, 0, {}, 50000); }
inline sim::HubResult FwReset(sim::EmulatedHub& hub, uint16_t option = 0) { return Out(hub, 0x00, option, 0); }
inline sim::HubResult Reset2Flash(sim::EmulatedHub& hub) { return Out(hub, 0xE9, 0x0101, 0); }

}  // namespace hubtest
