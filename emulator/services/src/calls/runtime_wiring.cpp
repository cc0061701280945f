/*
 * Ties the services to the life of device processes in both directions: a window told to end its
 * application ends the process, and a process that exits loses its windows.
 */
#include "kinglet/emulator/services/runtime_wiring.h"

#include "ceapi/process.h"
#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/services/device_services.h"

namespace kinglet::emulator {

void connectServices(DeviceServices& services, device::Runtime& runtime) {
    installServices(&services);
    services.windows().setApplicationEndHandler([](uint32_t processId) {
        // The caller is a device thread (one that sent the close message).
        TerminateProcess(processId, 0);
    });
    runtime.addProcessExitListener([](uint32_t processId) {
        // The services are looked up when a process exits, so after disconnectServices() this
        // listener finds none and does nothing.
        if (auto* installed = installedServices())
            installed->windows().destroyWindowsOfProcess(processId);
    });
}

void disconnectServices() {
    if (auto* services = installedServices())
        services->windows().setApplicationEndHandler(nullptr);
    installServices(nullptr);
}

} // namespace kinglet::emulator
