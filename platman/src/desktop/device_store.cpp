#include "kinglet/platman/device_store.h"

#include "wire/socket.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace kinglet::platman {
namespace {

using nlohmann::json;

constexpr unsigned kMaxIdleMinutes = 7 * 24 * 60; // a week

bool IsValid(const DeviceEntry& entry) {
    return DeviceStore::Problem(entry).empty();
}

// A profile called "pocket" is listed as "Emulator: pocket".
std::string BuiltInName(const ShippedProfile& profile) {
    return "Emulator: " + profile.name;
}

DeviceEntry BuiltInDevice(const ShippedProfile& profile) {
    return {BuiltInName(profile), DeviceEntry::Kind::Emulator, "", "", profile.name,
            profile.processor};
}

// The kind is not written as a field: the presence of an "emulator" object marks an emulator, and
// FromJson relies on that. A default idle time and an empty processor are left out, and reading
// the file back restores them from the defaults.
json ToJson(const DeviceEntry& entry) {
    json device = {{"name", entry.name}};
    if (entry.kind == DeviceEntry::Kind::Emulator) {
        device["emulator"] = {{"profile", entry.profile}};
        if (entry.idleMinutes != DeviceEntry::kDefaultIdleMinutes)
            device["emulator"]["idleMinutes"] = entry.idleMinutes;
    } else {
        device["address"] = entry.address;
        device["tokenFile"] = entry.tokenFile;
    }
    if (!entry.processor.empty())
        device["processor"] = entry.processor;
    return device;
}

// Reads one device; false (with the reason) when a field is missing or wrong.
bool FromJson(const json& device, DeviceEntry* entry, std::string* why) {
    // A missing key counts as success and leaves the field as it was; required fields are caught
    // by IsValid at the end. Only a value of the wrong type fails here.
    auto text = [&](const json& object, const char* key, std::string* out) {
        if (!object.contains(key))
            return true;
        if (!object[key].is_string()) {
            *why = std::string("\"") + key + "\" must be a text";
            return false;
        }
        *out = object[key].get<std::string>();
        return true;
    };
    if (!device.is_object()) {
        *why = "a device must be an object";
        return false;
    }
    if (!text(device, "name", &entry->name) || !text(device, "processor", &entry->processor))
        return false;
    if (device.contains("emulator")) {
        entry->kind = DeviceEntry::Kind::Emulator;
        // The reason set here replaces the one from text(), so a profile of the wrong type is also
        // reported as a problem with the "emulator" object.
        if (!device["emulator"].is_object() ||
            !text(device["emulator"], "profile", &entry->profile))
            return *why = "\"emulator\" must be an object with a \"profile\"", false;
        const json& emulator = device["emulator"];
        if (emulator.contains("idleMinutes")) {
            const json& idle = emulator["idleMinutes"];
            // The value is compared at 64 bits before it is narrowed to unsigned, so a huge number
            // is refused and cannot wrap into the range. The limit is 7 * 24 * 60 = 10080 minutes,
            // and 0 is accepted.
            if (!idle.is_number_unsigned() || idle.get<uint64_t>() > kMaxIdleMinutes)
                return *why = "\"idleMinutes\" must be a number of minutes from 0 to " +
                              std::to_string(kMaxIdleMinutes),
                       false;
            entry->idleMinutes = idle.get<unsigned>();
        }
    } else {
        entry->kind = DeviceEntry::Kind::Address;
        if (!text(device, "address", &entry->address) ||
            !text(device, "tokenFile", &entry->tokenFile))
            return false;
    }
    if (!IsValid(*entry)) {
        *why = "device \"" + entry->name +
               "\" needs a name and either an emulator profile or an address ADDR:PORT with a "
               "tokenFile";
        return false;
    }
    return true;
}

} // namespace

// Moves profiles with "quillon" in their name, in either case, to the front and keeps the order
// within both groups: A, Quillon-1, B, quillon-2 becomes Quillon-1, quillon-2, A, B.
std::vector<ShippedProfile> QuillonFirst(std::vector<ShippedProfile> profiles) {
    auto isQuillon = [](const ShippedProfile& p) {
        std::string lower = p.name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        return lower.find("quillon") != std::string::npos;
    };
    std::stable_partition(profiles.begin(), profiles.end(), isQuillon);
    return profiles;
}

Status DeviceStore::Load(const std::filesystem::path& file,
                         const std::vector<ShippedProfile>& shipped, DeviceStore* store,
                         std::string* error) {
    return LoadWithLister(
        file, [shipped] { return shipped; }, store, error);
}

Status DeviceStore::LoadWithLister(const std::filesystem::path& file, ShippedProfileList shipped,
                                   DeviceStore* store, std::string* error) {
    DeviceStore loaded;
    loaded.m_file = file;
    std::ifstream in(file);
    loaded.m_listShipped = std::move(shipped);
    if (!in) {
        for (const ShippedProfile& profile : loaded.Shipped())
            loaded.m_devices.push_back(BuiltInDevice(profile));
        *store = std::move(loaded);
        return kOk;
    }
    std::string why;
    json document = json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("devices") ||
        !document["devices"].is_array()) {
        why = "expected an object with a \"devices\" list";
    } else {
        for (const json& device : document["devices"]) {
            DeviceEntry entry;
            if (!FromJson(device, &entry, &why))
                break;
            if (loaded.Find(entry.name)) {
                why = "device \"" + entry.name + "\" appears twice";
                break;
            }
            loaded.m_devices.push_back(entry);
        }
    }
    if (!why.empty()) {
        if (error)
            *error = file.string() + ": " + why;
        return kInvalidData;
    }
    *store = std::move(loaded);
    return kOk;
}

Status DeviceStore::Save() const {
    json devices = json::array();
    for (const DeviceEntry& entry : m_devices)
        devices.push_back(ToJson(entry));
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    // The new text is written beside the target and then renamed over it, so a reader sees the old
    // list or the new one and not half of each. The process id in the name keeps two programs that
    // save at once from sharing a temporary file.
    std::filesystem::path temporary = m_file;
    temporary += ".tmp" + std::to_string(::getpid());
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << json{{"devices", devices}}.dump(2) << '\n';
        if (!out.flush())
            return kAccessDenied;
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, m_file, renamed);
    if (renamed) {
        std::filesystem::remove(temporary, ignored);
        return kAccessDenied;
    }
    return kOk;
}

// The pointer leads into the vector, so a later Put or Remove can leave it dangling; copy the
// entry to keep it.
const DeviceEntry* DeviceStore::Find(const std::string& name) const {
    for (const DeviceEntry& entry : m_devices)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

const std::vector<ShippedProfile>& DeviceStore::Shipped() const {
    if (!m_shipped)
        m_shipped = m_listShipped ? m_listShipped() : std::vector<ShippedProfile>{};
    return *m_shipped;
}

std::vector<DeviceEntry> DeviceStore::Offered() const {
    std::vector<DeviceEntry> offered = m_devices;
    for (const ShippedProfile& profile : Shipped()) {
        const bool run = std::any_of(m_devices.begin(), m_devices.end(), [&](const DeviceEntry& e) {
            return e.name == BuiltInName(profile) ||
                   (e.kind == DeviceEntry::Kind::Emulator && e.profile == profile.name);
        });
        if (!run)
            offered.push_back(BuiltInDevice(profile));
    }
    return offered;
}

std::optional<DeviceEntry> DeviceStore::FindOffered(const std::string& name) const {
    if (const DeviceEntry* stored = Find(name))
        return *stored;
    for (DeviceEntry& entry : Offered())
        if (entry.name == name)
            return std::move(entry);
    return std::nullopt;
}

std::optional<DeviceEntry> DeviceStore::FirstOffered() const {
    if (!m_devices.empty())
        return m_devices.front();
    std::vector<DeviceEntry> offered = Offered();
    return offered.empty() ? std::nullopt : std::optional(std::move(offered.front()));
}

std::string DeviceStore::Problem(const DeviceEntry& entry) {
    if (entry.name.empty())
        return "The device needs a name.";
    if (entry.kind == DeviceEntry::Kind::Emulator)
        return entry.profile.empty() ? "A built-in emulated device needs a profile." : "";
    Endpoint endpoint;
    if (!ParseEndpoint(entry.address, &endpoint))
        return "The address must be an IPv4 address and a port, for example 192.168.1.20:5500.";
    return entry.tokenFile.empty() ? "A device at an address needs its token file." : "";
}

Status DeviceStore::Put(const DeviceEntry& entry) {
    if (!IsValid(entry))
        return kInvalidArgument;
    for (DeviceEntry& existing : m_devices)
        if (existing.name == entry.name) {
            // A replaced device keeps its place in the list, which matters to callers that take
            // the first device as the default.
            existing = entry;
            return kOk;
        }
    m_devices.push_back(entry);
    return kOk;
}

bool DeviceStore::Remove(const std::string& name) {
    auto found = std::find_if(m_devices.begin(), m_devices.end(),
                              [&](const DeviceEntry& entry) { return entry.name == name; });
    if (found == m_devices.end())
        return false;
    m_devices.erase(found);
    return true;
}

} // namespace kinglet::platman
