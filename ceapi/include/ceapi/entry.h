// Entry points of device programs, and how the device's loader calls them.
// Implemented by: each device program (the loader in emulator/core calls them).
//
// A device executable (any .exe built with kinglet_device_program) defines
//     CE_PROGRAM_ENTRY(commandLine) { ...; return exitCode; }
// The loader creates the emulated process and its main thread, runs every
// library start-up, then calls "CeProgramMain" on the main thread's own host
// thread with the command line (UTF-16, never null; empty when none). Its result
// becomes the process's exit code, and the process then exits (its threads,
// handles, windows and modules leave every list). ExitProcess ends it early.
//
// A device library (.dll) may define
//     CE_LIBRARY_ENTRY(module, reason) { ...; return 1; }
// "CeLibraryMain" is called on the loading thread: with kAttachProcess the first
// time the library is loaded into a process (a 0 result refuses the load: the
// library is unmapped and LoadLibraryW fails with error 1114), with
// kDetachProcess when the last reference of that process is released or the
// process exits. Thread attach and detach calls come with kAttachThread and
// kDetachThread unless the library turned them off (DisableThreadLibraryCalls).
// A library without "CeLibraryMain" loads without a start-up.
//
// A host shared object that exports neither name is not a device program: the
// launch or load fails with error 193 (bad executable format).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

inline constexpr char kProgramEntryName[] = "CeProgramMain";
inline constexpr char kLibraryEntryName[] = "CeLibraryMain";

inline constexpr uint32_t kDetachProcess = 0;
inline constexpr uint32_t kAttachProcess = 1;
inline constexpr uint32_t kAttachThread = 2;
inline constexpr uint32_t kDetachThread = 3;

using ProgramEntry = int (*)(const char16_t* commandLine);
using LibraryEntry = int (*)(Handle module, uint32_t reason, uint32_t reserved);

inline constexpr uint32_t kDllInitFailed = 1114;

} // namespace ceapi

#define CE_PROGRAM_ENTRY(commandLine) CE_EXPORT int CeProgramMain(const char16_t* commandLine)

#define CE_LIBRARY_ENTRY(module, reason)                                                           \
    CE_EXPORT int CeLibraryMain(ceapi::Handle module, uint32_t reason, uint32_t)
