#pragma once
// A filter of the finder: removes a whole kind of device instance (root hubs, SuperSpeed hubs)
// before any device object looks at it. Filters are owned by the finder that creates them.
#include <cstdint>

// A configuration-manager device instance.
using DEVINST = uint32_t;

class IFilterEx {
public:
    // Slot 0.
    virtual ~IFilterEx() = default;
    // Slot 1. True when devInst is to be left out of the finder's present list. Never fails:
    // a property that cannot be read counts as "not of this kind" (false).
    virtual bool Filter(DEVINST devInst) = 0;
};
