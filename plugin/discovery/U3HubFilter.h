#pragma once
// Leaves out SuperSpeed hubs (the USB 3 companion of a monitor hub): hubs with a compatible ID
// containing "USB30_HUB".
#include "plugin/discovery/IFilterEx.h"

class CU3HubFilter : public IFilterEx {
public:
    ~CU3HubFilter() override = default;
    bool Filter(DEVINST devInst) override;
};
