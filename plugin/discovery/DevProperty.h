#pragma once
// The process-wide reader of a device's multi-string properties (hardware IDs, compatible
// IDs, location paths) and the tests built on them. Reads go through plat::DeviceTree().
//
// Entries of the split list keep their terminating NUL character. The instance is shared
// and has no lock: every read overwrites the list and the buffer; callers run on the plug-in
// entry point's thread, one at a time. Reads never fail visibly: an unreadable property
// leaves no useful entry and the tests built on it answer false.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DeviceTree.h"

class CDevProperty {
public:
    static constexpr size_t kBufferChars = 1024;

    // The single instance, created on first use and destroyed at process exit.
    static CDevProperty* GetInstance();

    CDevProperty(const CDevProperty&) = delete;
    CDevProperty& operator=(const CDevProperty&) = delete;

    // Reads the property into the 1024-character buffer (1024 bytes requested), sizes the
    // buffer to the returned byte count taken as a character count, and splits it.
    void ReadMultiSz(plat::DEVINST devInst, const plat::DevPropKey& key);
    // Splits the buffer into the list: each string up to and including its NUL; stops at the
    // multi-string's end (an empty string), at the buffer's end, or before an unterminated rest.
    void SplitMultiSz();

    // Some compatible ID contains "USB30_HUB" (case-sensitive).
    bool IsU3Hub(plat::DEVINST devInst);
    // Some hardware ID contains `text` (case-sensitive).
    bool HasHardwareId(plat::DEVINST devInst, const std::u16string& text);
    // The first location path (read into a buffer of its own, not split).
    std::u16string GetLocationPath(plat::DEVINST devInst);
    // The first location path has exactly `level` "#USB(" groups, and for a level above 1 some
    // location path ends in `portText` ("#USB(<port>)" followed by its NUL character).
    bool IsPortLevel(int level, plat::DEVINST devInst, const std::u16string& portText);
    // The first entry of the list has exactly `level` "#USB(" groups (logged first). An empty
    // list counts as no group.
    bool IsLevelNum(int level);

    // The last split list.
    const std::vector<std::u16string>& List() const { return m_lstStr; }

private:
    CDevProperty() = default;
    ~CDevProperty() = default;
    // Reads a property into `buffer` as ReadMultiSz does, without splitting.
    static void ReadInto(plat::DEVINST devInst, const plat::DevPropKey& key, std::u16string& buffer);

    std::vector<std::u16string> m_lstStr;
    std::u16string m_wstrBuf;
};
