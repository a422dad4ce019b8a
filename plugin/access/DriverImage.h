#pragma once
// The proxy driver's image that the plug-in carries: the maker's signed x64 driver file, a
// build input (the CMake setting UPDECK_DRIVER_IMAGE). A build without it carries no image.
#include <cstdint>

struct DriverImage {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    bool Empty() const { return data == nullptr || size == 0; }
};

// The image built into this module; empty when the build had none.
DriverImage EmbeddedDriverImage();
