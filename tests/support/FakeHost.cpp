#include "tests/support/FakeHost.h"

FakeHost::FakeHost() { plat::SetHost(this); }
FakeHost::~FakeHost() { plat::SetHost(nullptr); }

plat::FileTime MakeFileTime(int year, int month, int day, int hour, int minute, int second) {
    // Days from civil (H. Hinnant), then shifted from 1970 to 1601.
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yoe = year - era * 400;
    const long long doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = era * 146097 + doe - 719468 + 134774;
    return static_cast<plat::FileTime>(((days * 24 + hour) * 60 + minute) * 60 + second) * 10000000ull;
}
