// The firmware image reader: the file comes into the buffer byte for byte (an empty file or
// one above the size limit is refused and the buffer left alone), and the version the plug-in
// takes from the image is the one the emulated hub's boot code reads from the same bytes,
// with the kernel-version flag and without, including images too short to hold it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "plugin/engine/FwFinder.h"
#include "sim/hub/FirmwareImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Sizes around the version block are the interesting ones; the fuzz input's own bytes are
    // laid over the block (a short image takes them from its start).
    const uint32_t imageSize = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 64)
                                                : in.ConsumeIntegralInRange<uint32_t>(0x7EF0, 0x7F80);
    const uint64_t maxSize = in.ConsumeBool() ? CHubFwFinder::kMaxImageSize : in.ConsumeIntegralInRange<uint64_t>(0, 0x8000);
    const std::vector<uint8_t> overlay = in.ConsumeRemainingBytes<uint8_t>();
    std::vector<uint8_t> image(imageSize, 0);
    const uint32_t at = imageSize > 0x7EF0 ? 0x7EF0 : 0;
    for (size_t i = 0; i < overlay.size() && at + i < imageSize; ++i) image[at + i] = overlay[i];

    const std::string path = fuzz::WriteScratch("fw.bin", std::string(image.begin(), image.end()));
    CHubFwFinder finder(path, maxSize);
    const std::vector<uint8_t> before = {0xA5};
    std::vector<uint8_t> buf = before;
    const bool loaded = finder.LoadFwbin2Buf(buf);
    const bool loadable = imageSize > 0 && imageSize <= maxSize;
    fuzz::Check(loaded == loadable, "an image of " + std::to_string(imageSize) + " bytes (limit " + std::to_string(maxSize) +
                                        ") was " + (loaded ? "loaded" : "refused"));
    fuzz::Check(loaded ? buf == image : buf == before, loaded ? "the buffer differs from the file" : "a refused load changed the buffer");
    if (!loaded) return 0;

    for (int kernelFlag : {0, 1}) {
        uint16_t plugin = 0xBEEF, hub = 0xBEEF;
        const bool pluginRead = GetImageVersion(buf, kernelFlag, &plugin);
        const bool hubRead = sim::ReadImageVersion(image.data(), image.size(), kernelFlag != 0, hub);
        fuzz::Check(pluginRead == hubRead && (!pluginRead || plugin == hub),
                    "image of " + std::to_string(imageSize) + " bytes, flag " + std::to_string(kernelFlag) +
                        ": the plug-in reads " + (pluginRead ? std::to_string(plugin) : "nothing") + ", the hub " +
                        (hubRead ? std::to_string(hub) : "nothing"));
        if (!pluginRead) fuzz::Check(plugin == 0xBEEF, "a failed version read changed its output");
    }
    return 0;
}
