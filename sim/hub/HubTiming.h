#pragma once
// The emulated hub's timing model. docs/SIMULATION.md gives the source of every figure.
#include <cstdint>

namespace sim {

struct HubTiming {
    // USB 2.0 high speed: a control transfer's setup and status stages take one 125 us
    // microframe each; the data stage moves 64-byte packets, this many per microframe.
    uint32_t stageUs = 125;
    uint32_t packetsPerMicroframe = 8;
    // SPI NOR flash: page program (256 bytes), 64 KiB sector erase, and the self-check's read
    // of 4 KiB at 33 MHz.
    uint32_t pageProgramUs = 800;
    uint32_t sectorEraseUs = 600000;
    uint32_t verifyUsPer4K = 1000;
    // A reset: time from the accepted request until the host sees the hub gone; then the time
    // the ROM code or the flash firmware needs to start, then the host's enumeration
    // (attach debounce, port reset, address, descriptors, driver).
    uint32_t leaveMs = 140;
    uint32_t bootRomMs = 50;
    uint32_t bootFlashMs = 300;
    uint32_t enumerationMs = 622;
    // Selective suspend: idle time before the host suspends the hub while power saving is
    // allowed, and the resume signalling plus recovery when it is woken.
    uint32_t idleMs = 2000;
    uint32_t resumeMs = 30;
    // I2C at 100 kHz (9 clocks a byte) and the EEPROM's write cycle per 8-byte page.
    uint32_t i2cByteUs = 90;
    uint32_t eepromWriteUs = 5000;
};

}  // namespace sim
