#include "kinglet/emulator/services/diagnostics/debug_zones.h"

#include "kinglet/protocol/text.h"

#include <algorithm>
#include <cstdio>

namespace kinglet::emulator {

uint32_t DebugZoneService::recordOf(uint32_t processId, uint32_t module) const {
    if ((processId == 0) == (module == 0))
        return 0;
    if (processId) {
        uint32_t process = kernel_.processById(processId);
        return process ? kernel_.read32(process + kernel_layout::process::kDebugZones) : 0;
    }
    auto modules = kernel_.modules();
    if (std::find(modules.begin(), modules.end(), module) == modules.end())
        return 0;
    return kernel_.read32(module + kernel_.moduleLayout().debugZones);
}

bool DebugZoneService::setZones(uint32_t processId, uint32_t module, uint32_t mask,
                                ceapi::DebugZoneInfo* info, uint32_t& error) {
    std::lock_guard lock(kernel_.mutex());
    uint32_t record = recordOf(processId, module);
    if (!record) {
        error = 87;
        return false;
    }
    namespace dz = kernel_layout::debug_zones;
    if (mask == ceapi::kZoneQuery) {
        if (!info) {
            error = 87;
            return false;
        }
        *info = {};
        for (size_t i = 0; i < 32; ++i)
            info->moduleName[i] = kernel_.read16(record + dz::kName + 2 * i);
        for (size_t zone = 0; zone < 16; ++zone) {
            for (size_t i = 0; i < 32; ++i) {
                info->zoneNames[zone][i] =
                    kernel_.read16(record + dz::kZoneNames + 64 * zone + 2 * i);
            }
        }
        info->moduleName[31] = 0;
        for (auto& name : info->zoneNames)
            name[31] = 0;
        info->zoneMask = kernel_.read32(record + dz::kMask);
        return true;
    }
    uint32_t previous = kernel_.read32(record + dz::kMask);
    kernel_.write32(record + dz::kMask, mask);
    char text[96];
    std::snprintf(text, sizeof text, " zone mask 0x%08X -> 0x%08X", previous, mask);
    log_.record("zones", protocol::Utf16ToUtf8(kernel_.readText(record + dz::kName, 32)) + text);
    return true;
}

} // namespace kinglet::emulator
