#pragma once
// Every service of one emulated device, booted from its profile folder and
// its state folder over the booted kernel. The device's platform calls reach
// the services through the installed instance.
//
// State folder layout: registry.hive (the last flush), objectstore/ (the
// writable object store), the board's flashed images and variables. Without
// a state folder a temporary one is used and removed at the end; a flush
// then still works for the life of the device.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "kinglet/emulator/profiles/device.h"
#include "kinglet/emulator/services/board/board.h"
#include "kinglet/emulator/services/diagnostics/debug_zones.h"
#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/emulator/services/devices/device_manager.h"
#include "kinglet/emulator/services/display/gdi.h"
#include "kinglet/emulator/services/input/input_service.h"
#include "kinglet/emulator/services/network/ip_helper_data.h"
#include "kinglet/emulator/services/storage/object_store.h"
#include "kinglet/emulator/services/power/power_manager.h"
#include "kinglet/emulator/services/registry/registry_store.h"
#include "kinglet/emulator/services/display/screen.h"
#include "kinglet/emulator/services/windows/window_manager.h"

namespace kinglet::emulator {

struct ServicesOptions {
  std::filesystem::path stateFolder;  // empty: a temporary folder
  std::chrono::milliseconds suspendTime = std::chrono::seconds(3);
  // Device libraries the device ships in "\windows" (iphlpapi.dll); empty:
  // the "device-libraries" folder beside the running program.
  std::filesystem::path deviceLibraries;
};

// The library name whose I/O controls the board's power driver answers.
inline constexpr const char16_t* kBoardPowerDriver = u"quillonpwr.dll";

class DeviceServices {
 public:
  // Boots every service; throws ServiceDataError for a malformed service file.
  DeviceServices(Device& device, const ServicesOptions& options);
  ~DeviceServices();
  DeviceServices(const DeviceServices&) = delete;
  DeviceServices& operator=(const DeviceServices&) = delete;

  // Boots the services' state again, as a reset does: the flushed registry,
  // the drivers, the profile's windows, the board with its flashed images.
  // The power service's reset calls it (the kernel's processes are not
  // booted again).
  void rebootServices();

  Device& device() { return device_; }
  const std::filesystem::path& stateFolder() const { return stateFolder_; }
  DeviceLog& log() { return log_; }
  RegistryStore& registry() { return registry_; }
  ObjectStore& files() { return *files_; }
  DeviceManager& devices() { return devices_; }
  WindowManager& windows() { return windows_; }
  Screen& screen() { return screen_; }
  Gdi& gdi() { return gdi_; }
  PowerManager& power() { return power_; }
  InputService& input() { return input_; }
  Board& board() { return board_; }
  DebugZoneService& zones() { return zones_; }
  IpHelperData& network() { return network_; }

 private:
  void bootWindows();
  void installDeviceLibraries(const std::filesystem::path& folder);

  Device& device_;
  std::filesystem::path stateFolder_;
  bool temporaryState_ = false;
  DeviceLog log_;
  RegistryStore registry_;
  std::unique_ptr<ObjectStore> files_;
  DeviceManager devices_;
  WindowManager windows_;
  Screen screen_;
  Gdi gdi_;
  PowerManager power_;
  InputService input_;
  Board board_;
  DebugZoneService zones_;
  IpHelperData network_;
};

// The services the platform calls of this host process act on.
DeviceServices* installedServices();
void installServices(DeviceServices* services);

}  // namespace kinglet::emulator
