#pragma once
// The wildcard patterns of the device's file and device searches.

#include <string_view>

namespace kinglet::emulator {

// Pattern match with '*' and '?', without regard to case; "*.*" matches every
// name, also names without a dot, as on the platform.
bool matchesWildcard(std::u16string_view pattern, std::u16string_view name);

} // namespace kinglet::emulator
