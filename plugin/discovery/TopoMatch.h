#pragma once
// Accepts a device instance at the device object's place in the USB tree: its exact location
// path when the device has a location text, otherwise its level (the number of "#USB(" groups
// of the location path) and, above level 1, the port it sits on. A level below 1 accepts
// every place.
#include "plugin/discovery/IMatch.h"

class CTopoMatch : public IMatch {
public:
    ~CTopoMatch() override = default;
    bool Match(DEVINST devInst, IDev* dev) override;
};
