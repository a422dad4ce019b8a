#pragma once
// Writing a secret (a private key) to a new file that only its owner may read.
#include <cstdint>
#include <string>

namespace plat {

// Creates `path` (the installer's path text, Directory.h) with access for the current user
// only and writes `bytes` to it. Never replaces an existing file: returns the system's "file
// exists" code then. Returns 0 or a system error code; a failed write removes the new file
// again.
uint32_t CreatePrivateFile(const std::string& path, const std::string& bytes);
// The code CreatePrivateFile returns when `path` already exists.
uint32_t FileExistsError();

}  // namespace plat
