/*
 * Holds the process-wide accessor that finds the active link, and a last error kept separately for
 * each thread. Until SetLinkAccessor installs an accessor, GetLink returns null.
 */
#include "kinglet/link/link_access.h"

#include <utility>

namespace kinglet::link {
namespace {

LinkAccessor& Accessor() {
    static LinkAccessor accessor;
    return accessor;
}

thread_local uint32_t t_lastError = 0;

} // namespace

void SetLinkAccessor(LinkAccessor accessor) {
    Accessor() = std::move(accessor);
}

CDeviceLink* GetLink() {
    const LinkAccessor& accessor = Accessor();
    return accessor ? accessor() : nullptr;
}

void SetLastError(uint32_t error) {
    t_lastError = error;
}

uint32_t GetLastError() {
    return t_lastError;
}

} // namespace kinglet::link
