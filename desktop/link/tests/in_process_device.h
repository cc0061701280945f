// An emulated device hosted in the test process: the emulator's core (memory,
// kernel objects, platform calls, loader, tool-help) over an object store,
// served to the desktop by a Platform Manager connection service on loopback.
// The desktop reaches it as a device of the store with an address and token.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kinglet::link::testing {

class InProcessDevice {
public:
    // A device of this OS version; without tool-help when hasToolhelp is false.
    // The token file is written into tokenFolder.
    static std::unique_ptr<InProcessDevice> Start(uint16_t osMajor, uint16_t osMinor,
                                                  bool hasToolhelp,
                                                  const std::filesystem::path& tokenFolder);
    ~InProcessDevice();

    // The device store entry (JSON) that names this device.
    std::string StoreEntry(const std::string& name) const;

private:
    struct Parts;
    InProcessDevice() = default;
    std::unique_ptr<Parts> m_parts;
};

} // namespace kinglet::link::testing
