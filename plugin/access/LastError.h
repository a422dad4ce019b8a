#pragma once
// The access layer's "last error" of the calling thread: the proxy driver's request wrappers
// report failure by result and leave the cause here, as the system's own calls do.
#include <cstdint>

namespace accesslayer {

uint32_t LastError();
void SetLastError(uint32_t error);

}  // namespace accesslayer
