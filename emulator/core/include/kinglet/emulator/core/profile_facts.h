/*
 * Turns a device profile into the version, processor and platform facts that the platform calls
 * report.
 */
#pragma once
// What the platform calls report about a device, from its profile.

#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/profiles/profile.h"

namespace kinglet::device {

inline DeviceFacts factsOf(const emulator::Profile& profile) {
    DeviceFacts facts;
    facts.osMajor = profile.osMajor;
    facts.osMinor = profile.osMinor;
    // A build number of 0 keeps the DeviceFacts default of 1400.
    if (profile.osBuild)
        facts.buildNumber = profile.osBuild;
    // Only the exact text "x86" gives the x86 values; other text, empty included, reports ARM.
    const bool x86 = profile.processor == "x86";
    facts.processorArchitecture = x86 ? 0 : 5;
    facts.processorType = x86 ? 586 : 2577;
    facts.processorLevel = x86 ? 5 : 4;
    facts.platformType = profile.platform.empty() ? facts.platformType : profile.platform;
    facts.oemInfo = profile.oemInfo;
    return facts;
}

} // namespace kinglet::device
