#pragma once
// The USB devices that the Linux device tree and power switch present: a table of nodes that
// every enumeration refreshes. The real one is LibusbBus; a test may hand in a fixed table.
#include "platform/linux/UsbNode.h"

namespace plat::linuxusb {

class IUsbBus {
public:
    virtual ~IUsbBus() = default;
    // Handles the hot-plug events that have arrived and enumerates the devices again. Called
    // on the plug-in's thread by every enumeration of the device tree; a bus that cannot be
    // reached leaves an empty table.
    virtual void Refresh() = 0;
    // The nodes of the last Refresh.
    virtual const UsbNodeTable& Table() const = 0;
};

}  // namespace plat::linuxusb
