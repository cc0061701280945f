#pragma once
// The registry as the device boots it: from the hive its last flush saved in
// the device's state folder, or, on a device never flushed, from the profile's
// registry text. A flush saves the hive so that the next boot (a reset, or
// the next run of the emulator on the same state folder) restores it.

#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/emulator/services/registry/registry_hive.h"

#include <filesystem>
#include <string>

namespace kinglet::emulator {

class RegistryStore {
public:
    static constexpr const char* kProfileFile = "registry.reg";
    static constexpr const char* kFlushedFile = "registry.hive";

    RegistryStore(DeviceLog& log) : m_log(log) {}

    // Empties the hive and loads it: the flushed hive when the state folder has
    // one that reads back whole, else the profile's text (a damaged hive, empty
    // or cut short, is logged and left alone). False when neither could be
    // read; lines of the profile's text that cannot be read are logged and
    // skipped.
    bool boot(const std::filesystem::path& profileFolder, const std::filesystem::path& stateFolder);

    // Saves the hive into the state folder; false when it cannot be written
    // (no state folder, or the file system refuses), and the old save stays
    // with no temporary file beside it.
    bool flush();

    RegistryHive& hive() { return m_hive; }
    const RegistryHive& hive() const { return m_hive; }

private:
    bool loadFlushed(const std::filesystem::path& file);
    void loadText(const std::string& name, const std::string& text);

    DeviceLog& m_log;
    RegistryHive m_hive;
    std::filesystem::path m_stateFolder;
};

} // namespace kinglet::emulator
