#pragma once
// Joins the services to the device's core: installs them for the platform
// calls, ends an application whose main window is closed, and removes the
// windows of a process that ends.

namespace kinglet::device {
class Runtime;
}

namespace kinglet::emulator {

class DeviceServices;

void connectServices(DeviceServices& services, device::Runtime& runtime);
// Uninstalls them again (before either is destroyed).
void disconnectServices();

} // namespace kinglet::emulator
