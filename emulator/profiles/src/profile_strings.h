#pragma once
// Text helpers of the profile reader; conversions are the protocol's.

#include <cstdint>
#include <optional>
#include <string>

namespace kinglet::emulator {

// "YYYY-MM-DDThh:mm:ssZ" as a file time (100 ns units since 1601), or nothing.
std::optional<uint64_t> parseIsoTime(const std::string& text);

} // namespace kinglet::emulator
