// The drivers dialog's requests over the device link of the active document.
#pragma once

#include "kinglet/drivers/drivers_model.h"

namespace kinglet::drivers {

class LinkDriverRequests final : public IDriverRequests {
public:
    std::optional<std::string> ExportDrivers() override;
    bool ActivateDriver(const std::string& registryKey) override;
    bool DeactivateDriver(uint32_t deviceHandle) override;
};

} // namespace kinglet::drivers
