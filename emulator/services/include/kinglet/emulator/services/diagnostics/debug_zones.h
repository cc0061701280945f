#pragma once
// Debug zones of processes and modules: the zone record the kernel keeps
// behind a process or module object (module name, sixteen zone names, the
// mask), read for a query and changed by a set.

#include "ceapi/debugzones.h"
#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/emulator/services/diagnostics/device_log.h"

#include <cstdint>

namespace kinglet::emulator {

class DebugZoneService {
public:
    DebugZoneService(Kernel& kernel, DeviceLog& log) : m_kernel(kernel), m_log(log) {}

    // The target is a process (by id, module 0) or a module (by its handle,
    // process 0). With the query mask the descriptor is filled; any other mask
    // becomes the target's mask. False with error 87 for a target that is
    // unknown or has no debug zones.
    bool setZones(uint32_t processId, uint32_t module, uint32_t mask, ceapi::DebugZoneInfo* info,
                  uint32_t& error);

private:
    uint32_t recordOf(uint32_t processId, uint32_t module) const;

    Kernel& m_kernel;
    DeviceLog& m_log;
};

} // namespace kinglet::emulator
