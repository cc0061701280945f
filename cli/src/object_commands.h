// The kinglet commands that share the monitor's object actions: a handle's
// object details, the users of a module, and closing or raising a window.
#pragma once

#include "device_commands.h"

namespace kinglet::cli {

// object-details PID HANDLE: the lines of the handle's "Object Details" popup.
int ObjectDetails(const CommandContext& context);
// loaded-by PID MODULE: the processes that have the module (its name, load
// address or handle, as the process lists it) loaded.
int LoadedBy(const CommandContext& context);
// close-window HWND: asks the window to close, as "Close Window" does.
int CloseWindowCommand(const CommandContext& context);
// bring-to-top HWND
int BringToTop(const CommandContext& context);

} // namespace kinglet::cli
