/*
 * Reads or changes the debug zone mask that a process or module keeps in a record in the kernel's
 * memory. The record is found first, and the whole request runs under the kernel's mutex so that
 * it can't change in between.
 */
#include "kinglet/emulator/services/diagnostics/debug_zones.h"

#include "kinglet/protocol/text.h"

#include <algorithm>
#include <cstdio>

namespace kinglet::emulator {

uint32_t DebugZoneService::recordOf(uint32_t processId, uint32_t module) const {
    // Exactly one of the two must be given; both or neither yields 0, which setZones() reports as
    // 87.
    if ((processId == 0) == (module == 0))
        return 0;
    if (processId) {
        uint32_t process = m_kernel.processById(processId);
        return process ? m_kernel.read32(process + kernel_layout::process::kDebugZones) : 0;
    }
    auto modules = m_kernel.modules();
    // The module must be in the kernel's list before memory at its address is read.
    if (std::find(modules.begin(), modules.end(), module) == modules.end())
        return 0;
    return m_kernel.read32(module + m_kernel.moduleLayout().debugZones);
}

bool DebugZoneService::setZones(uint32_t processId, uint32_t module, uint32_t mask,
                                ceapi::DebugZoneInfo* info, uint32_t& error) {
    std::lock_guard lock(m_kernel.mutex());
    uint32_t record = recordOf(processId, module);
    if (!record) {
        error = 87;
        return false;
    }
    namespace dz = kernel_layout::debug_zones;
    // This mask value asks for the current state, so it is not written as a mask.
    if (mask == ceapi::kZoneQuery) {
        if (!info) {
            error = 87;
            return false;
        }
        *info = {};
        for (size_t i = 0; i < 32; ++i)
            info->moduleName[i] = m_kernel.read16(record + dz::kName + 2 * i);
        for (size_t zone = 0; zone < 16; ++zone) {
            for (size_t i = 0; i < 32; ++i) {
                // A zone name takes 32 units of 2 bytes, so names lie 64 bytes apart: unit 5 of
                // zone 3 is at 192 + 10 = 202.
                info->zoneNames[zone][i] =
                    m_kernel.read16(record + dz::kZoneNames + 64 * zone + 2 * i);
            }
        }
        // Forces a terminator, so a name that fills its 32 units is cut to 31.
        info->moduleName[31] = 0;
        for (auto& name : info->zoneNames)
            name[31] = 0;
        info->zoneMask = m_kernel.read32(record + dz::kMask);
        return true;
    }
    uint32_t previous = m_kernel.read32(record + dz::kMask);
    m_kernel.write32(record + dz::kMask, mask);
    char text[96];
    std::snprintf(text, sizeof text, " zone mask 0x%08X -> 0x%08X", previous, mask);
    m_log.record("zones", protocol::Utf16ToUtf8(m_kernel.readText(record + dz::kName, 32)) + text);
    return true;
}

} // namespace kinglet::emulator
