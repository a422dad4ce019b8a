#include <cstdint>

#include "platform/Host.h"

namespace plat {
namespace {
// Days since 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
}  // namespace

bool FileTimeToDateTime(FileTime ticks, DateTime& out) {
    // As the Windows conversion: times with the top bit set are not valid.
    if (ticks >= 0x8000000000000000ull) return false;
    const uint64_t seconds = ticks / 10000000ull;
    const int64_t days1601 = static_cast<int64_t>(seconds / 86400);
    const uint64_t rest = seconds % 86400;
    CivilFromDays(days1601 - 134774, out.year, out.month, out.day);  // 134774 days from 1601 to 1970
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return true;
}

}  // namespace plat
