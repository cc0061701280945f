// Device time (ceapi/time.h): the kernel's clock.
#include "ceapi/time.h"
#include "kinglet/emulator/core/call_support.h"

#include <chrono>

using namespace kinglet::device;
namespace err = ceapi::error;

namespace {

// A file time counts ticks of 100 nanoseconds, so 10,000 of them make one millisecond.
constexpr uint64_t kTicksPerMs = 10000;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysTo1970 = 134774;

// Civil date from days since 1970-01-01 (proleptic Gregorian).
std::chrono::year_month_day civil(int64_t days) {
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{days}}};
}

} // namespace

// Reading the clock is also when the threads' kernel and user times catch up
// with it, so that what the kernel's readers see moves with the ticks.
CEAPI uint32_t GetTickCount() {
    // Without a runtime there is no kernel clock to read, and the caller gets 0.
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    auto& kernel = runtime->kernelObjects();
    kernel.accrueThreadTimes();
    return kernel.tickCount();
}

CEAPI void GetSystemTimeAsFileTime(ceapi::FileTime* time) {
    Runtime* runtime = enterCall();
    if (!runtime || !time)
        return;
    // The 64-bit time is read once and then split, so both halves belong to the same instant.
    const uint64_t now = runtime->kernelObjects().fileTimeNow();
    time->low = static_cast<uint32_t>(now);
    time->high = static_cast<uint32_t>(now >> 32);
}

// Splits the ticks into whole days since 1601 and milliseconds within the day. For example,
// 116444736000000000 ticks are 11644473600000 ms, or 134774 days; less kDaysTo1970 that is day 0,
// 1970-01-01, with nothing left for the time of day.
CEAPI int FileTimeToSystemTime(const ceapi::FileTime* fileTime, ceapi::SystemTime* time) {
    if (!fileTime || !time)
        return fail(err::kInvalidParameter, 0);
    const uint64_t ticks = (uint64_t{fileTime->high} << 32) | fileTime->low;
    // Refusing the top bit limits the date to the year 30828, which fits both chrono's year range
    // and the 16-bit field.
    if (ticks >> 63)
        return fail(err::kInvalidParameter, 0);
    // Ticks below a millisecond are dropped, so converting back with SystemTimeToFileTime can give
    // a slightly earlier time.
    const uint64_t ms = ticks / kTicksPerMs;
    const int64_t days = static_cast<int64_t>(ms / 86400000) - kDaysTo1970;
    const uint64_t inDay = ms % 86400000;
    const auto date = civil(days);
    const std::chrono::weekday weekday{std::chrono::sys_days{std::chrono::days{days}}};
    time->year = static_cast<uint16_t>(static_cast<int>(date.year()));
    time->month = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
    time->day = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
    // c_encoding counts from Sunday as 0 to Saturday as 6.
    time->dayOfWeek = static_cast<uint16_t>(weekday.c_encoding());
    // For example, 45296789 ms into the day gives 12:34:56 and 789 ms.
    time->hour = static_cast<uint16_t>(inDay / 3600000);
    time->minute = static_cast<uint16_t>(inDay / 60000 % 60);
    time->second = static_cast<uint16_t>(inDay / 1000 % 60);
    time->milliseconds = static_cast<uint16_t>(inDay % 1000);
    return 1;
}

// The reverse conversion; dayOfWeek is not read, since the date alone decides the result.
CEAPI int SystemTimeToFileTime(const ceapi::SystemTime* time, ceapi::FileTime* fileTime) {
    if (!time || !fileTime)
        return fail(err::kInvalidParameter, 0);
    const std::chrono::year_month_day date{std::chrono::year{time->year},
                                           std::chrono::month{time->month},
                                           std::chrono::day{time->day}};
    // The lower limit on the year keeps the day count from going negative before its cast to
    // unsigned: 1601-01-01 gives 0. The date check refuses days such as 30 February.
    if (time->year < 1601 || !date.ok() || time->hour > 23 || time->minute > 59 ||
        time->second > 59 || time->milliseconds > 999)
        return fail(err::kInvalidParameter, 0);
    const int64_t days = std::chrono::sys_days{date}.time_since_epoch().count() + kDaysTo1970;
    const uint64_t ms = static_cast<uint64_t>(days) * 86400000 + time->hour * 3600000ull +
                        time->minute * 60000ull + time->second * 1000ull + time->milliseconds;
    const uint64_t ticks = ms * kTicksPerMs;
    fileTime->low = static_cast<uint32_t>(ticks);
    fileTime->high = static_cast<uint32_t>(ticks >> 32);
    return 1;
}

CEAPI void GetSystemTime(ceapi::SystemTime* time) {
    // Starts at zero because GetSystemTimeAsFileTime writes nothing when there is no runtime; the
    // result is then 1601-01-01. A null time is refused by FileTimeToSystemTime.
    ceapi::FileTime now{};
    GetSystemTimeAsFileTime(&now);
    FileTimeToSystemTime(&now, time);
}
