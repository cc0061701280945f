// Modules and libraries: load by name, export lookup by name, release, the
// handle of a loaded library and module file names.
// Implemented by: emulator/core (its loader, src/loader/).
//
// A module handle is the address of the kernel's module object. "coredll.dll"
// is built into every process: its exports resolve by name to the platform
// calls of ceapi ("SetSystemPowerState", "HeapCompact", "LoadLibraryW",
// "FreeLibrary" on every device; "CompactAllHeaps" and "GetThreadCallStack"
// only on OS 5 devices).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

// Loads the library into the calling process: a name without a folder is
// searched in the process's own folder, then "\" and then "\windows"
// (case-insensitive). The first load in a process maps the module into the
// process's module list and runs its start-up; later loads count a reference
// and return the same handle. 0 on failure: 126 not found, 193 not a device
// library, 1114 the start-up refused.
CEAPI ceapi::Handle LoadLibraryW(const char16_t* name);
// Drops one reference; the last one runs the detach and unmaps the module.
// Nonzero on success; 6 when the module is not loaded in the process.
CEAPI int FreeLibrary(ceapi::Handle module);
// The export with that name (host code or data of the device library), or
// null with error 127. For "coredll.dll" the platform calls above.
CEAPI void* GetProcAddressW(ceapi::Handle module, const char16_t* name);
// The handle of a library already loaded in the calling process, by its file
// name with or without the folder; no reference is added. A null name gives the
// process's own executable module. 0 with error 126 when not loaded.
CEAPI ceapi::Handle GetModuleHandleW(const char16_t* name);
// The full device path of a module, or of a process's executable when the
// argument is a process id (or handle), into buffer (size in units, NUL
// included). Returns the length without the NUL, cut to fit; 0 with error 6
// for an unknown module or process, 87 without a buffer.
CEAPI uint32_t GetModuleFileNameW(ceapi::Handle moduleOrProcess, char16_t* buffer, uint32_t size);
// Turns off the thread attach and detach calls of the library.
CEAPI int DisableThreadLibraryCalls(ceapi::Handle module);
