#pragma once
// An access object for tests that hands every request straight to an emulated hub, as if the
// hub were open through the proxy driver, and records what was sent.
#include <cstdint>
#include <vector>

#include "plugin/access/IPropertyEx.h"
#include "sim/hub/EmulatedHub.h"

class HubProperty : public IPropertyEx {
public:
    // One request as it left the access object.
    struct Sent {
        uint8_t setup[8];
        uint32_t timeout;
        std::vector<uint8_t> out;  // the OUT data stage, when it is at most 64 bytes

        uint8_t Request() const { return setup[1]; }
        uint16_t Value() const { return static_cast<uint16_t>(setup[2] | setup[3] << 8); }
        uint16_t Index() const { return static_cast<uint16_t>(setup[4] | setup[5] << 8); }
        uint16_t Length() const { return static_cast<uint16_t>(setup[6] | setup[7] << 8); }
    };

    explicit HubProperty(sim::EmulatedHub& hub) : m_hub(hub) {}

    uint32_t InitProxyDriver() override { return 1; }
    uint32_t VH_UnInitProxyDriver() override { return 1; }
    uint32_t Vq_SendVDCmd(uint8_t RequestType, uint8_t Request, uint16_t wValue, uint16_t wIndex, void* buffer,
                          uint32_t dwLength, uint32_t ulTimeout) override;
    uint32_t Vq_ControlNoData(const uint8_t setup[8]) override;
    uint32_t Vq_ControlOut(const uint8_t setup[8], const void* data) override;
    uint32_t Vq_ControlIn(const uint8_t setup[8], void* data) override;
    // Records the device instance and gives the hub its power saving back.
    int Vq_TurnOnSS(DEVINST devInst) override;

    // The system error codes a failed transfer is reported with.
    static uint32_t ErrorCode(sim::HubResult result);

    std::vector<Sent> sent;
    std::vector<DEVINST> turnedOnSS;

private:
    uint32_t Transfer(const uint8_t setup[8], void* data, uint32_t timeout);

    sim::EmulatedHub& m_hub;
};
