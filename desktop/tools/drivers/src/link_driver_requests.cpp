/*
 * Passes the dialog's requests to the link and converts texts on the way: the export from UTF-16
 * bytes to UTF-8, the key to activate from UTF-8 to UTF-16.
 */
#include "kinglet/drivers/link_driver_requests.h"

#include "kinglet/link/requests.h"
#include "kinglet/protocol/device_constants.h"
#include "kinglet/protocol/text.h"

#include <vector>

namespace kinglet::drivers {

std::optional<std::string> LinkDriverRequests::ExportDrivers() {
    std::vector<std::byte> text;
    // A failed export gives none, which differs from an empty text.
    if (!link::DevExportRegistry(protocol::kHkeyLocalMachine, u"Drivers", text)) {
        return std::nullopt;
    }
    return ExportTextOf(text);
}

bool LinkDriverRequests::ActivateDriver(const std::string& registryKey) {
    return link::DevActivateDriver(protocol::Utf8ToUtf16(registryKey));
}

bool LinkDriverRequests::DeactivateDriver(uint32_t deviceHandle) {
    return link::DevDeactivateDriver(deviceHandle);
}

} // namespace kinglet::drivers
