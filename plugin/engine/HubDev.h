#pragma once
// The hub device classes the plug-in creates: CHubDev for the standard hub, CHubDev2 for the
// older hub (chosen by the OldHubDev setting), which restarts into ROM code with reset
// option 2.
#include "plugin/engine/USBDev.h"

class CHubDev : public CUSBDev {
public:
    // The version stored inside the image buffer (kernelFlag nonzero: the kernel version).
    // False when the buffer is empty or too short for the bytes read.
    bool GetVersionFromBuf(uint16_t* version, int kernelFlag) override;
};

class CHubDev2 : public CHubDev {
public:
    // Firmware reset with option 2, between "Enter--->" and "<----Exit result is ..." lines.
    bool Reset2RomEx() override;
};
