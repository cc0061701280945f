// Device time: the tick count and the system time.
// Implemented by: emulator/core (the device clock advances while it runs).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {
struct SystemTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};
static_assert(sizeof(SystemTime) == 16);
} // namespace ceapi

// Milliseconds since the device booted (wraps after 49.7 days).
CEAPI uint32_t GetTickCount();
CEAPI void GetSystemTime(ceapi::SystemTime* time);
CEAPI void GetSystemTimeAsFileTime(ceapi::FileTime* time);
// Nonzero on success; 87 for a date outside the file-time range.
CEAPI int SystemTimeToFileTime(const ceapi::SystemTime* time, ceapi::FileTime* fileTime);
CEAPI int FileTimeToSystemTime(const ceapi::FileTime* fileTime, ceapi::SystemTime* time);
