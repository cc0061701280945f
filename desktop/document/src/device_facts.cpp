/*
 * Reduces a device information record to the facts the frame shows; a processor neither x86 nor
 * ARM leaves the architecture unset.
 */
#include "kinglet/document/device_facts.h"

#include "kinglet/lists/device_list_kind.h"

#include <cstdio>

namespace kinglet::shell {

DeviceFacts FactsOf(const protocol::DeviceInfoView& info) {
    DeviceFacts facts;
    facts.boardPlatform = info.PlatformName() == protocol::kQuillonPlatformName;
    const uint32_t architecture = info.ProcessorArchitecture();
    if (architecture == lists::kArchitectureX86) {
        facts.architecture = "X86";
    } else if (architecture == lists::kArchitectureArm) {
        facts.architecture = "ARM";
    }
    // Two int texts of up to 11 characters, the point and the terminator fill 24 bytes exactly; 4
    // and 2 give "4.02".
    char version[24];
    std::snprintf(version, sizeof version, "%d.%02d", static_cast<int>(info.MajorVersion()),
                  static_cast<int>(info.MinorVersion()));
    facts.osVersion = version;
    return facts;
}

} // namespace kinglet::shell
