#pragma once
// Files of a simulated scene ("hubsim.ini", a flash image, the hub's state file) live in a
// package folder, where anything may lie under their names: a link, a FIFO, a device, a
// folder, a file of any size. These helpers read only regular files of a bounded size and
// write only through a new file renamed over the name, so nothing blocks, nothing is read
// without end, and no write goes through a link. Paths are UTF-8.
#include <cstdint>
#include <string>

namespace sim {

// Reads the whole of `path` into `bytes` when it is a regular file of at most `maxBytes`
// bytes. `followLink`: a link to a regular file is read as that file; otherwise a link is
// refused. False with `reason` set (and `bytes` empty) on anything else.
bool ReadSceneFile(const std::string& path, uint64_t maxBytes, bool followLink, std::string& bytes,
                   std::string& reason);

// Whether `path` names nothing, or a regular file that is not a link and has no other name.
bool WritableSceneFile(const std::string& path, std::string& reason);

// Replaces `path` with `bytes`: refused as WritableSceneFile refuses; otherwise written to a
// new sibling file first and renamed over the name. False with `reason` set on any failure
// (`path` is then unchanged).
bool WriteSceneFile(const std::string& path, const std::string& bytes, std::string& reason);

}  // namespace sim
