#pragma once
// The registry as the device boots it: from the hive its last flush saved in
// the device's state folder, or, on a device never flushed, from the profile's
// registry text. A flush saves the hive so that the next boot (a reset, or
// the next run of the emulator on the same state folder) restores it.

#include <filesystem>
#include <string>

#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/emulator/services/registry/registry_hive.h"

namespace kinglet::emulator {

class RegistryStore {
 public:
  static constexpr const char* kProfileFile = "registry.reg";
  static constexpr const char* kFlushedFile = "registry.hive";

  RegistryStore(DeviceLog& log) : log_(log) {}

  // Empties the hive and loads it: the flushed hive when the state folder has
  // one, else the profile's text. False when neither could be read; lines that
  // cannot be read are logged and skipped.
  bool boot(const std::filesystem::path& profileFolder, const std::filesystem::path& stateFolder);

  // Saves the hive into the state folder; false when it cannot be written
  // (no state folder, or the file system refuses), and the old save stays.
  bool flush();

  RegistryHive& hive() { return hive_; }
  const RegistryHive& hive() const { return hive_; }

 private:
  bool loadFile(const std::filesystem::path& file);

  DeviceLog& log_;
  RegistryHive hive_;
  std::filesystem::path stateFolder_;
};

}  // namespace kinglet::emulator
