#include "tests/support/HubProperty.h"

#include <cstring>

uint32_t HubProperty::ErrorCode(sim::HubResult result) {
    switch (result) {
        case sim::HubResult::Ok: return 0;
        case sim::HubResult::Stall: return 31;       // a device attached to the system is not functioning
        case sim::HubResult::Timeout: return 121;    // the semaphore timeout period has expired
        case sim::HubResult::NoDevice: return 1167;  // the device is not connected
        case sim::HubResult::Suspended: return 21;   // the device is not ready
    }
    return 31;
}

uint32_t HubProperty::Transfer(const uint8_t setup[8], void* data, uint32_t timeout) {
    Sent s{};
    std::memcpy(s.setup, setup, 8);
    s.timeout = timeout;
    uint32_t length = s.Length();
    if (!(setup[0] & 0x80) && data != nullptr && length <= 64) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        s.out.assign(bytes, bytes + length);
    }
    sent.push_back(s);
    return ErrorCode(m_hub.ControlTransfer(setup, static_cast<uint8_t*>(data), length, timeout));
}

uint32_t HubProperty::Vq_SendVDCmd(uint8_t RequestType, uint8_t Request, uint16_t wValue, uint16_t wIndex,
                                   void* buffer, uint32_t dwLength, uint32_t ulTimeout) {
    const uint8_t setup[8] = {RequestType,
                              Request,
                              static_cast<uint8_t>(wValue),
                              static_cast<uint8_t>(wValue >> 8),
                              static_cast<uint8_t>(wIndex),
                              static_cast<uint8_t>(wIndex >> 8),
                              static_cast<uint8_t>(dwLength),
                              static_cast<uint8_t>(dwLength >> 8)};
    return Transfer(setup, buffer, ulTimeout);
}

uint32_t HubProperty::Vq_ControlNoData(const uint8_t setup[8]) { return Transfer(setup, nullptr, 5000); }

uint32_t HubProperty::Vq_ControlOut(const uint8_t setup[8], const void* data) {
    if (data == nullptr) return 87;
    return Transfer(setup, const_cast<void*>(data), 5000);
}

uint32_t HubProperty::Vq_ControlIn(const uint8_t setup[8], void* data) {
    if (data == nullptr) return 87;
    return Transfer(setup, data, 5000);
}

int HubProperty::Vq_TurnOnSS(DEVINST devInst) {
    turnedOnSS.push_back(devInst);
    m_hub.SetPowerSavingEnabled(true);
    return 1;
}
