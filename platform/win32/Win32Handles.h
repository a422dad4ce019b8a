#pragma once
// Conversions between the core's opaque handles and UTF-16 strings and the Win32 types.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/Handle.h"

namespace plat {
struct FileVersion;
}

namespace plat::win32 {

// The fixed part of a file's version resource (file version words); false when it has none.
bool ReadFixedFileVersion(const wchar_t* path, FileVersion& version);

inline const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline std::u16string FromWide(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }
inline std::u16string FromWide(const wchar_t* text, size_t n) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

template <typename T>
inline Handle ToHandle(T h) {
    return static_cast<Handle>(reinterpret_cast<uintptr_t>(h));
}
template <typename T>
inline T FromHandle(Handle h) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(h));
}

}  // namespace plat::win32
