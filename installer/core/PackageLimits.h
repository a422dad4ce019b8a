#pragma once
// Sizes the installer accepts from a package folder.
#include <cstdint>

// "config.ini" above this size (or not a regular file) is refused before a byte of it is read:
// a real one holds a few dozen lines and the file list.
constexpr uint64_t kMaxConfigBytes = 1u << 20;
// The signature file: at most this much of it is read.
constexpr uint64_t kMaxSignatureBytes = 1024;
