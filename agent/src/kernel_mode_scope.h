// Kernel mode (and, optionally, access to every process slot) for the length
// of a scope; the previous mode and access key come back however it is left.
#pragma once

#include "ceapi/kernel.h"

#include <cstdint>

namespace kinglet::agent {

class KernelModeScope {
public:
    explicit KernelModeScope(bool allSlots = false)
        : m_previousMode(SetKMode(1)),
          m_previousKey(allSlots ? SetProcPermissions(ceapi::kAllSlots) : 0),
          m_restoreKey(allSlots) {}
    ~KernelModeScope() {
        if (m_restoreKey) {
            SetProcPermissions(m_previousKey);
        }
        SetKMode(m_previousMode);
    }
    KernelModeScope(const KernelModeScope&) = delete;
    KernelModeScope& operator=(const KernelModeScope&) = delete;

private:
    int m_previousMode;
    uint32_t m_previousKey;
    bool m_restoreKey;
};

} // namespace kinglet::agent
