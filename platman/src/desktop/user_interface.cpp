#include "desktop/user_interface.h"

#include "desktop/catalogue.h"
#include "desktop/connection.h"
#include "desktop/emulator_pool.h"
#include "wire/token.h"

#include <iostream>

namespace kinglet::platman {
namespace {

std::filesystem::path EmulatorProgram(const PlatformManagerSetup& setup) {
    return setup.programFolder / "kinglet-emulator";
}

// The device's platform as far as it is known before connecting: only its
// processor's name, when the store records one.
IPlatform* PlatformOf(const DeviceEntry& entry) {
    CataloguePlatform platform;
    platform.name = entry.processor.empty() ? entry.name : entry.processor;
    platform.processor = entry.processor;
    return NewPlatform(platform);
}

void Report(const std::string& text) {
    if (!text.empty())
        std::cerr << "platman: " << text << '\n';
}

} // namespace

Status Device::GetName(std::string* name) {
    if (!name)
        return kPointer;
    *name = m_entry.name;
    return kOk;
}

Status PlatformManagerUI::LoadStore(DeviceStore* store) {
    std::filesystem::path file = m_setup.configFolder / "devices.json";
    std::vector<ShippedProfile> shipped;
    if (!std::filesystem::exists(file))
        shipped = ListShippedProfiles(EmulatorProgram(m_setup));
    std::string error;
    Status status = DeviceStore::Load(file, shipped, store, &error);
    Report(error);
    return status;
}

Status PlatformManagerUI::Configure(OwnerWindow) {
    DeviceStore store;
    if (Status status = LoadStore(&store); Failed(status))
        return status;
    if (m_setup.configure && !m_setup.configure(store))
        return kOk; // cancelled
    return store.Save();
}

Status PlatformManagerUI::ChooseDevice(OwnerWindow, IPlatformManager*, IPlatform** platform,
                                       IDevice** device) {
    if (!platform || !device)
        return kPointer;
    *platform = nullptr;
    *device = nullptr;
    DeviceStore store;
    if (Status status = LoadStore(&store); Failed(status))
        return status;
    const DeviceEntry* chosen = nullptr;
    if (!m_setup.deviceName.empty()) {
        chosen = store.Find(m_setup.deviceName);
        if (!chosen)
            Report("no device named \"" + m_setup.deviceName + "\" in " + store.file().string());
    } else if (!store.devices().empty()) {
        chosen = &store.devices().front();
    }
    if (!chosen)
        return kFileNotFound;
    *platform = PlatformOf(*chosen);
    *device = new Device(*chosen);
    return kOk;
}

Status PlatformManagerUI::Connect(OwnerWindow, IDevice* device, IConnection** connection) {
    if (!connection)
        return kPointer;
    *connection = nullptr;
    auto* ours = dynamic_cast<Device*>(device);
    if (!ours)
        return kInvalidArgument;
    const DeviceEntry& entry = ours->entry();
    Endpoint endpoint;
    std::string token;
    std::string error;
    if (entry.kind == DeviceEntry::Kind::Emulator) {
        RunningEmulator running;
        Status status = EmulatorPool::Instance().Ensure(EmulatorProgram(m_setup), entry.profile,
                                                        &running, &error);
        Report(error);
        if (Failed(status))
            return status;
        endpoint = running.endpoint;
        token = running.token;
    } else {
        if (!ParseEndpoint(entry.address, &endpoint))
            return kInvalidArgument;
        if (Status status = ReadToken(entry.tokenFile, &token); Failed(status)) {
            Report("cannot read the token file of \"" + entry.name + "\": " + entry.tokenFile);
            return status;
        }
    }
    return Connection::Open(endpoint, token, connection);
}

} // namespace kinglet::platman
