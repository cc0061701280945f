#include "desktop/user_interface.h"

#include "desktop/catalogue.h"
#include "desktop/connection.h"
#include "desktop/emulator_pool.h"
#include "desktop/shared_device.h"
#include "wire/token.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace kinglet::platman {
namespace {

// The device's platform as far as it is known before connecting: only its
// processor's name, when the store records one.
IPlatform* PlatformOf(const DeviceEntry& entry) {
    CataloguePlatform platform;
    // An entry "desk" without a processor gives a platform called "desk" whose processor is empty.
    platform.name = entry.processor.empty() ? entry.name : entry.processor;
    platform.processor = entry.processor;
    return NewPlatform(platform);
}

void Report(const std::string& text) {
    if (!text.empty())
        std::cerr << "platman: " << text << '\n';
}

// The running built-in device: the user's shared one, or with no state
// folder this program's own.
Status EnsureEmulator(const PlatformManagerSetup& setup, const DeviceEntry& entry,
                      RunningEmulator* running) {
    std::string error;
    // The SharedDevice is a temporary, which is enough because its state lives in the home folder;
    // the pool has to be the one instance that owns its processes.
    Status status = setup.stateFolder.empty()
                        ? EmulatorPool::Instance().Ensure(EmulatorProgram(setup), entry.profile,
                                                          running, &error)
                        : SharedDevice(setup.stateFolder, entry.name)
                              .Ensure(EmulatorProgram(setup), entry.profile, entry.idleMinutes,
                                      running, &error);
    Report(error);
    return status;
}

// A built-in device found off (or still booting) is switched on, as its power
// button would, and connected to once it has booted.
Status OpenSwitchedOn(const PlatformManagerSetup& setup, const DeviceEntry& entry,
                      const RunningEmulator& running, IConnection** connection) {
    constexpr auto kBootTimeout = std::chrono::seconds(20);
    constexpr auto kPollPeriod = std::chrono::milliseconds(100);
    std::string error;
    const Status pressed = setup.stateFolder.empty()
                               ? EmulatorPool::Instance().PowerOn(entry.profile)
                               : SharedDevice(setup.stateFolder, entry.name).PowerOn(&error);
    Report(error);
    if (Failed(pressed))
        return kNotReady;
    const auto deadline = std::chrono::steady_clock::now() + kBootTimeout;
    Status opened = kNotReady;
    while (opened == kNotReady && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollPeriod);
        opened = Connection::Open(running.endpoint, running.token, connection);
    }
    return opened;
}

} // namespace

std::filesystem::path EmulatorProgram(const PlatformManagerSetup& setup) {
    return setup.programFolder / "kinglet-emulator";
}

Status LoadDeviceStore(const PlatformManagerSetup& setup, DeviceStore* store, std::string* error) {
    return DeviceStore::LoadWithLister(
        setup.configFolder / "devices.json",
        [emulator = EmulatorProgram(setup)] { return ListShippedProfiles(emulator); }, store,
        error);
}

Status Device::GetName(std::string* name) {
    if (!name)
        return kPointer;
    *name = m_entry.name;
    return kOk;
}

Status PlatformManagerUI::Configure(OwnerWindow) {
    DeviceStore store;
    std::string error;
    Status loaded = LoadDeviceStore(m_setup, &store, &error);
    // Reported before the status is looked at, so a message that comes with a successful load is
    // shown too.
    Report(error);
    if (Failed(loaded))
        return loaded;
    // Without a callback the store is saved as loaded, so the shipped profiles of a first run go
    // into the file.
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
    std::string error;
    Status loaded = LoadDeviceStore(m_setup, &store, &error);
    Report(error);
    if (Failed(loaded))
        return loaded;
    std::optional<DeviceEntry> chosen;
    if (!m_setup.deviceName.empty()) {
        chosen = store.FindOffered(m_setup.deviceName);
        if (!chosen)
            Report("no device named \"" + m_setup.deviceName + "\" in " + store.file().string());
    } else if (std::optional<DeviceEntry> first = store.FirstOffered()) {
        chosen = std::move(first);
        if (store.devices().empty())
            Report(store.file().string() + " names no device; choosing the built-in \"" +
                   chosen->name + "\"");
    } else {
        Report(store.file().string() + " names no device and no built-in device is installed");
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
    if (entry.kind == DeviceEntry::Kind::Emulator) {
        RunningEmulator running;
        if (Status status = EnsureEmulator(m_setup, entry, &running); Failed(status))
            return status;
        Status opened = Connection::Open(running.endpoint, running.token, connection);
        // A shared device that ended on its idle time just now is started again.
        if (opened == kUnreachable && !m_setup.stateFolder.empty() &&
            Succeeded(EnsureEmulator(m_setup, entry, &running)))
            opened = Connection::Open(running.endpoint, running.token, connection);
        if (opened == kNotReady)
            opened = OpenSwitchedOn(m_setup, entry, running, connection);
        return opened;
    }
    Endpoint endpoint;
    std::string token;
    if (!ParseEndpoint(entry.address, &endpoint))
        return kInvalidArgument;
    if (Status status = ReadToken(entry.tokenFile, &token); Failed(status)) {
        Report("cannot read the token file of \"" + entry.name + "\": " + entry.tokenFile);
        return status;
    }
    return Connection::Open(endpoint, token, connection);
}

} // namespace kinglet::platman
