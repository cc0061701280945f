// The message text of a Windows error code that a device returns (for example
// from starting a program), as the system words it; "Error %u" for a code
// without a known text.
#pragma once

#include <cstdint>
#include <string>

namespace kinglet::link {

std::string DeviceErrorText(uint32_t code);

} // namespace kinglet::link
