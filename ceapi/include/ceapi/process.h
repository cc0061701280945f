// Processes and threads: creation, opening by id, termination, suspension,
// priorities, identity of the caller and its last error.
// Implemented by: emulator/core (over the kernel's process and thread objects).
//
// Process and thread ids are the kernel's handle values of the objects, as on
// the platform. Every call sees the calling emulated thread (process, thread,
// kernel-mode flag, access key, priority, last error).
//
// Threads of device programs run real host code. Suspending or terminating such
// a thread takes effect at its next platform call (or at once when it is
// waiting in one); threads of the profile's other processes are state only and
// change at once.
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

struct ProcessInformation {
    Handle process;
    Handle thread;
    uint32_t processId;
    uint32_t threadId;
};

// Saved processor context of a thread (the ARM register set).
struct ThreadContext {
    uint32_t contextFlags; // 0x47 asks for control, integer and debug registers
    uint32_t r[13];        // R0 to R12
    uint32_t sp;
    uint32_t lr;
    uint32_t pc;
    uint32_t psr;
};
static_assert(sizeof(ThreadContext) == 72);

inline constexpr uint32_t kCreateSuspended = 0x00000004;
inline constexpr uint32_t kStillActive = 259;
inline constexpr int kThreadPriorityError = 0x7FFFFFFF;

// The eight-level scale: 0 (time critical, highest) to 7 (idle).
inline constexpr int kPriorityLevels = 8;
// The 0 to 255 scale: level n of the eight-level scale is 248 + n.
inline constexpr int kLowestPriority = 255;
inline constexpr int kFirstLevelPriority = 248;

using ThreadRoutine = uint32_t (*)(void* parameter);

} // namespace ceapi

// Starts the device program at imagePath (a device path such as
// u"\\windows\\app.exe") with the command line (may be null). Flags: only
// kCreateSuspended is honoured. info may be null. Fails with 2 (not found),
// 193 (the file is not a device program), 8 (no free slot).
CEAPI int CreateProcessW(const char16_t* imagePath, const char16_t* commandLine,
                         uint32_t creationFlags, ceapi::ProcessInformation* info);

// A handle to the process with that id; 0 with error 87 when no such process.
// The id is looked up as a kernel handle whose class record has the process
// type (2); the kernel checks that type byte, as the platform does.
CEAPI ceapi::Handle OpenProcess(uint32_t access, int inherit, uint32_t processId);
// A handle to the thread with that id; 0 with error 87 when no such thread.
CEAPI ceapi::Handle OpenThread(uint32_t access, int inherit, uint32_t threadId);

// Ends the process with the exit code: its threads, handles, windows and
// modules leave every list. Nonzero on success; 6 for a bad handle.
CEAPI int TerminateProcess(ceapi::Handle process, uint32_t exitCode);
CEAPI int TerminateThread(ceapi::Handle thread, uint32_t exitCode);
// The exit code, or kStillActive while running. The code of an ended process
// stays readable through handles opened before it ended. 6 for a bad handle.
CEAPI int GetExitCodeProcess(ceapi::Handle process, uint32_t* exitCode);
CEAPI int GetExitCodeThread(ceapi::Handle thread, uint32_t* exitCode);
CEAPI [[noreturn]] void ExitProcess(uint32_t exitCode);
CEAPI [[noreturn]] void ExitThread(uint32_t exitCode);

// A new thread of the calling process running routine(parameter) on its own
// host thread. threadId may be null. Returns the thread handle, 0 on failure.
CEAPI ceapi::Handle CreateThread(ceapi::ThreadRoutine routine, void* parameter,
                                 uint32_t creationFlags, uint32_t* threadId);

// The previous suspend count, or 0xFFFFFFFF (error 6) for a bad handle.
CEAPI uint32_t SuspendThread(ceapi::Handle thread);
CEAPI uint32_t ResumeThread(ceapi::Handle thread);

// Eight-level scale (0 highest to 7). Set: nonzero on success, 87 for a level
// outside 0..7. Get: the level, or kThreadPriorityError.
CEAPI int SetThreadPriority(ceapi::Handle thread, int level);
CEAPI int GetThreadPriority(ceapi::Handle thread);
// 0 to 255 scale (0 highest). Set: 87 outside 0..255.
CEAPI int CeSetThreadPriority(ceapi::Handle thread, int priority);
CEAPI int CeGetThreadPriority(ceapi::Handle thread);

// The saved register set of a thread (for the calling thread, its current one).
// Nonzero on success; 6 for a bad handle, 87 without a context.
CEAPI int GetThreadContext(ceapi::Handle thread, ceapi::ThreadContext* context);

CEAPI uint32_t GetCurrentProcessId();
CEAPI uint32_t GetCurrentThreadId();
CEAPI ceapi::Handle GetCurrentProcess(); // kCurrentProcess
CEAPI ceapi::Handle GetCurrentThread();  // kCurrentThread

CEAPI uint32_t GetLastError();
CEAPI void SetLastError(uint32_t error);

// Gives up the processor for at least the time (0: only yields).
CEAPI void Sleep(uint32_t milliseconds);
