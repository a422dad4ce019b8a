#pragma once
// A matcher of a device object: says whether a device instance is that device's hub. Matchers
// hold no data; they read the configuration (IDs, level, port, location) from the device
// object they are asked for. A device object creates, owns and deletes its matchers.
#include <cstdint>

class IDev;

// A configuration-manager device instance.
using DEVINST = uint32_t;

class IMatch {
public:
    // Slot 0.
    virtual ~IMatch() = default;
    // Slot 1. True when devInst is dev's hub by this matcher's criterion. Never fails: a
    // property that cannot be read makes the answer false.
    virtual bool Match(DEVINST devInst, IDev* dev) = 0;
};
