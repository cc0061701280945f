// GetLink: the link of the active document. The program tells the link
// library how to find it; until it does (and whenever there is no main window
// or no active document) there is no link.
#pragma once

#include <cstdint>
#include <functional>

namespace kinglet::link {

class CDeviceLink;

using LinkAccessor = std::function<CDeviceLink*()>;

void SetLinkAccessor(LinkAccessor accessor);
CDeviceLink* GetLink();

// The desktop thread's last error, set by the few operations that report one.
void SetLastError(uint32_t error);
uint32_t GetLastError();

} // namespace kinglet::link
