#include "plugin/access/LastError.h"

namespace accesslayer {
namespace {
thread_local uint32_t t_lastError = 0;
}  // namespace

uint32_t LastError() { return t_lastError; }
void SetLastError(uint32_t error) { t_lastError = error; }

}  // namespace accesslayer
