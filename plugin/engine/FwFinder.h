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
    // `path`: the image file, in the ANSI code page.
    explicit CHubFwFinder(std::string path) : m_strPath(std::move(path)) {}
    bool LoadFwbin2Buf(std::vector<uint8_t>& buf) override;
    const std::string& GetPath() const { return m_strPath; }

private:
    std::string m_strPath;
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
