#pragma once
// The update flow: the sequences behind the plug-in's device entry points, run on one hub
// device object with one finder.
#include <cstdint>
#include <string>

class IMpFlow {
public:
    virtual ~IMpFlow() = default;
    // The full update: wait for the hub, reset it into ROM code, erase, write, verify, reset
    // into flash firmware and wait for it. Progress 0..100 through the message hub (0 again
    // on failure). Ends with a dummy removal in every case. True when every step succeeded.
    virtual bool DevUpdate() = 0;
    // Waits for the hub and reads its running version. False when the hub does not come,
    // runs ROM code or does not answer.
    virtual bool DevReadVersion(uint16_t* version) = 0;
    // Forces the hub into ROM code and erases its flash. Progress 0, 30, 100, 0.
    virtual bool DevErase() = 0;
    // Loads the image at `path` into the device object. False when it cannot be read.
    virtual bool InitFwFinder(const std::string& path) = 0;
    // The version inside the loaded image (kernelFlag: the kernel version's place).
    virtual bool GetFwBinVersion(uint16_t* version, bool kernelFlag) = 0;
};
