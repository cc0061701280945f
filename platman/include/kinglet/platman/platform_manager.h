// Creating the Platform Manager objects. The Platform Manager reads its
// catalogue from beside the desktop program and its device store from the
// user's configuration folder; built-in emulator devices are started on
// demand and shared by the user's programs through the user's state folder.
#pragma once

#include "kinglet/platman/interfaces.h"

#include <filesystem>
#include <functional>
#include <string>

namespace kinglet::platman {

class DeviceStore;

struct PlatformManagerSetup {
    // Folder of the desktop program: holds platforms/catalogue.json and
    // kinglet-emulator.
    std::filesystem::path programFolder;
    // Folder of devices.json (the device store).
    std::filesystem::path configFolder;
    // Folder where built-in devices run for every program of the user and keep
    // their storage ("devices/<name>/"). Empty: each built-in device is this
    // program's own, with temporary storage, and ends when the program does.
    std::filesystem::path stateFolder;
    // Non-interactive choice: the device of this name; empty chooses the only
    // device, or the first one.
    std::string deviceName;
    // Non-interactive configuration: edits the store when Configure is called.
    // Without it Configure only makes sure the store file exists.
    std::function<bool(DeviceStore&)> configure;
};

// The folder of the running program, $XDG_CONFIG_HOME/kinglet (or
// ~/.config/kinglet) and $XDG_STATE_HOME/kinglet (or ~/.local/state/kinglet).
PlatformManagerSetup DefaultSetup();

Status CreatePlatformManager(const PlatformManagerSetup& setup, IPlatformManager** manager);

// The setup's device store, which offers the built-in device of every profile
// that kinglet-emulator ships besides the devices it names; a missing store
// file names those built-in devices. A malformed one fails, with the reason in
// `error`.
Status LoadDeviceStore(const PlatformManagerSetup& setup, DeviceStore* store, std::string* error);
Status CreatePlatformManagerUI(const PlatformManagerSetup& setup, IPlatformManagerUI** ui);

} // namespace kinglet::platman
