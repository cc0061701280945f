/*
 * Converts a UTC time in one strict text form to a file time, by checking the fields, counting
 * days and scaling seconds to 100 ns units.
 */
#include "profile_strings.h"

#include <cstdio>

namespace kinglet::emulator {

std::optional<uint64_t> parseIsoTime(const std::string& text) {
    int y, mo, d, h, mi, s;
    char tail = 0;
    // The length of 20 refuses what sscanf lets through, such as one-digit months or text after
    // the Z.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) !=
            7 ||
        tail != 'Z' || text.size() != 20)
        return std::nullopt;
    if (y < 1980 || y > 2100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // Days since 1601-01-01 by the civil calendar.
    auto daysFromCivil = [](int year, int month, int day) {
        // January and February count as months of the previous year, which puts the leap day last:
        // January 2026 becomes month 10 of 2025, counted from March as 0.
        year -= month <= 2;
        const int era = year / 400;
        const int yoe = year - era * 400;
        const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return int64_t{era} * 146097 + doe - 719468; // days since 1970-01-01
    };
    const int64_t days = daysFromCivil(y, mo, d) + 134774; // 1601 to 1970
    const int64_t seconds = days * 86400 + h * 3600 + mi * 60 + s;
    return static_cast<uint64_t>(seconds) * 10000000ull;
}

} // namespace kinglet::emulator
