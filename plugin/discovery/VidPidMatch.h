#pragma once
// Accepts a device instance whose hardware IDs carry one of the device object's (VID, PID)
// pairs as "VID_xxxx&PID_yyyy" (upper-case hexadecimal, at least four digits).
#include "plugin/discovery/IMatch.h"

class CVidPidMatch : public IMatch {
public:
    ~CVidPidMatch() override = default;
    // Asks dev's GetVidPid for index 0, 1, ... until it has no more pairs; true at the first
    // pair found in a hardware ID (case-sensitive substring).
    bool Match(DEVINST devInst, IDev* dev) override;
};
