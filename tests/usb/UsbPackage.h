#pragma once
// A package folder around a copy of the built product module Zorlet: "config.ini" naming the
// emulated hub of a HubTestbed and a firmware image. Loaded by file name through PluginHost,
// as an installer loads it; the module reaches the hub through its real libusb backend.
#include <string>
#include <vector>

#include "tests/host/PluginPackage.h"

class UsbPackage : public PluginPackage {
public:
    // `config`: lines added to HubVID=0A1B, HubPID=1234, HubVID2=0A1B, HubPID2=1233,
    // HubFWName=fw.bin, Port=1, Level=1. The image is `imageSize` bytes at `imageVersion`.
    explicit UsbPackage(const std::string& config = "", uint16_t imageVersion = 0x0110, uint32_t imageSize = 0x8000);

    bool DeviceVersion(int& major, int& minor);
    // VQ_UpdateFW, keeping every percent the progress function receives and the message.
    bool Update(std::vector<int>& percents, std::u16string& message);

    std::string LogTail(size_t bytes = 4000) const;
    static std::string ModuleName();
};
