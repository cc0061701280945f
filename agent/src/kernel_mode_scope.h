// Kernel mode (and, optionally, access to every process slot) for the length
// of a scope; the previous mode and access key come back however it is left.
#pragma once

#include <cstdint>

#include "ceapi/kernel.h"

namespace kinglet::agent {

class KernelModeScope {
public:
    explicit KernelModeScope(bool allSlots = false)
        : previousMode_(SetKMode(1)),
          previousKey_(allSlots ? SetProcPermissions(ceapi::kAllSlots) : 0),
          restoreKey_(allSlots) {}
    ~KernelModeScope() {
        if (restoreKey_) {
            SetProcPermissions(previousKey_);
        }
        SetKMode(previousMode_);
    }
    KernelModeScope(const KernelModeScope&) = delete;
    KernelModeScope& operator=(const KernelModeScope&) = delete;

private:
    int previousMode_;
    uint32_t previousKey_;
    bool restoreKey_;
};

}  // namespace kinglet::agent
