// The devices the user can choose, kept in devices.json in the user's
// configuration folder: each is either a device at an address with a token
// file, or a built-in emulator device with a profile that is started on demand.
#pragma once

#include "kinglet/platman/status.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::platman {

struct DeviceEntry {
    enum class Kind { Address, Emulator };
    std::string name;
    Kind kind = Kind::Emulator;
    std::string address;   // Address: ADDR:PORT of the device's connection service
    std::string tokenFile; // Address: file holding the access token
    std::string profile;   // Emulator: profile name or path
    std::string processor; // "ARM", "x86", or empty when not known before connecting
    // Emulator: minutes the device stays up after its last session ends.
    unsigned idleMinutes = kDefaultIdleMinutes;

    static constexpr unsigned kDefaultIdleMinutes = 10;
};

// A profile that kinglet-emulator ships.
struct ShippedProfile {
    std::string name;
    std::string processor;
};

// Lists the shipped profiles when called (asking the emulator takes a
// process start, so a store asks only when it needs the built-in devices).
using ShippedProfileList = std::function<std::vector<ShippedProfile>()>;

class DeviceStore {
public:
    // Reads the store; a missing file gives one built-in device per shipped
    // profile (in the order given). A malformed file is an error and is left as it is.
    static Status Load(const std::filesystem::path& file,
                       const std::vector<ShippedProfile>& shipped, DeviceStore* store,
                       std::string* error = nullptr);
    // The same, listing the shipped profiles only once they are needed: at
    // once for a missing file, else when the built-in devices are offered.
    static Status LoadWithLister(const std::filesystem::path& file, ShippedProfileList shipped,
                                 DeviceStore* store, std::string* error = nullptr);
    // Writes the store atomically (a temporary file renamed over the old one).
    Status Save() const;

    // The devices the store names: what Save writes and the editor edits.
    const std::vector<DeviceEntry>& devices() const { return m_devices; }
    const DeviceEntry* Find(const std::string& name) const;
    // The devices to choose from: the store's own, then the built-in device of
    // every shipped profile that none of them runs, so that the built-in
    // devices stay within reach whatever the store names.
    std::vector<DeviceEntry> Offered() const;
    // The offered device of that name; a stored one is found without listing
    // the shipped profiles.
    std::optional<DeviceEntry> FindOffered(const std::string& name) const;
    // The first offered device: the store's first, else the first built-in one.
    std::optional<DeviceEntry> FirstOffered() const;
    // Adds or replaces the device of that name; kInvalidArgument for an entry
    // that could not be connected (see Problem).
    Status Put(const DeviceEntry& entry);
    bool Remove(const std::string& name);
    const std::filesystem::path& file() const { return m_file; }

    // Why the entry could not be connected (no name, no profile, a bad
    // address or no token file); empty when it could.
    static std::string Problem(const DeviceEntry& entry);

private:
    std::filesystem::path m_file;
    const std::vector<ShippedProfile>& Shipped() const;

    std::vector<DeviceEntry> m_devices;
    ShippedProfileList m_listShipped;
    mutable std::optional<std::vector<ShippedProfile>> m_shipped; // once listed
};

// Orders shipped profiles for a fresh store: the Quillon board's first.
std::vector<ShippedProfile> QuillonFirst(std::vector<ShippedProfile> profiles);

} // namespace kinglet::platman
