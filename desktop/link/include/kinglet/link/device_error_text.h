// The message text of a Windows error code that a device returns (for example
// from starting a program), as the system words it; "Error %u" for a code
// without a known text. A text that names its subject ("%1 is not a valid
// Win32 application.") names `insert` there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kinglet::link {

std::string DeviceErrorText(uint32_t code, std::string_view insert = {});

} // namespace kinglet::link
