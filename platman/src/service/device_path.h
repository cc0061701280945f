// Device paths as the desktop sends them: absolute object-store paths with
// backslashes. Anything that could leave the store is refused.
#pragma once

#include <string>

namespace kinglet::platman {

// True for "\name\...\name": no "." or ".." parts, no empty parts, no drive
// letters, forward slashes, wildcards or control characters.
bool IsConfinedDevicePath(const std::u16string& path);

} // namespace kinglet::platman
