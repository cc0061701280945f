#pragma once
// The exports of the built-in core library "coredll.dll" by name: the platform
// calls that device code looks up with GetProcAddressW. Some exist only on
// OS 5 kernels.

#include <cstdint>
#include <string_view>

namespace kinglet::device {

inline constexpr std::u16string_view kCoreLibraryName = u"coredll.dll";

// The call exported under `name` by the core library of an OS `osMajor`
// device, or null.
void* coredllExport(std::string_view name, uint32_t osMajor);

} // namespace kinglet::device
