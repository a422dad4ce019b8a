#pragma once
// The firmware image reader. The image is a plain binary file whose byte i is the content of
// flash offset i; nothing in it is checked except the version fields below.
#include <cstdint>
#include <string>
#include <vector>

class IFwFinder {
public:
    virtual ~IFwFinder() = default;
    // Reads the whole image into `buf`. True when at least one byte was read; on false `buf`
    // is left unchanged.
    virtual bool LoadFwbin2Buf(std::vector<uint8_t>& buf) = 0;
};

class CHubFwFinder : public IFwFinder {
public:
    // The largest image the 32-bit flash address space holds from offset 0.
    static constexpr uint64_t kMaxImageSize = UINT32_MAX;

    // `path`: the image file, UTF-8 (plugin/api/PluginPath.h). `maxSize`: the largest image
    // accepted; a larger file is refused before a byte of it is read.
    explicit CHubFwFinder(std::string path, uint64_t maxSize = kMaxImageSize)
        : m_strPath(std::move(path)), m_nMaxSize(maxSize) {}
    // Reads the file when it is a regular file (links followed) of 1 to maxSize bytes: its
    // size is taken first and exactly that much is read, so a device, a pipe or a file that
    // grows while it is read is refused, and no file is ever held twice in memory.
    bool LoadFwbin2Buf(std::vector<uint8_t>& buf) override;
    const std::string& GetPath() const { return m_strPath; }
    uint64_t GetMaxSize() const { return m_nMaxSize; }

private:
    std::string m_strPath;
    uint64_t m_nMaxSize;
};

// Where the image keeps its version: two bytes each, first byte high (major).
namespace fwimage {
constexpr uint32_t kKernelVersion = 0x7EF9;  // used when the kernel-version flag is set
constexpr uint32_t kSelector = 0x7EFB;       // chooses the version's place when the flag is clear
constexpr uint32_t kVersion6551 = 0x7F52;    // selector 0x6551
constexpr uint32_t kVersionOther = 0x7F5E;   // any other selector
constexpr uint32_t kVersion6560 = 0x7F6E;    // selector 0x6560
constexpr uint16_t kSelector6551 = 0x6551;
constexpr uint16_t kSelector6560 = 0x6560;
}  // namespace fwimage

// The version word stored in `image`: at kKernelVersion when `kernelFlag` is nonzero, else
// where the selector says. False when the image is too short to hold the bytes read.
bool GetImageVersion(const std::vector<uint8_t>& image, int kernelFlag, uint16_t* version);
