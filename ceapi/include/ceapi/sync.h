// Kernel objects shared by the roles: closing handles, events, waiting and
// critical sections.
// Implemented by: emulator/core (kernel handle records in emulated memory).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitTimeout = 0x102;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

// A critical section lives in device memory (the caller allocates it, for
// instance with LocalAlloc): 20 bytes, of which the word at 8 is the kernel's
// critical-section record that InitializeCriticalSection links into the
// kernel's list of critical sections.
struct CriticalSection {
    uint32_t lockCount;
    uint32_t ownerThread;
    uint32_t kernelRecord;
    uint32_t needTrap;
    uint32_t contentions;
};
static_assert(sizeof(CriticalSection) == 20);

} // namespace ceapi

// Releases one handle of any kernel object (a process, thread, event, file,
// search, snapshot...). Nonzero on success; 6 for a bad handle.
CEAPI int CloseHandle(ceapi::Handle object);

// An event object (name may be null). Returns its handle, 0 on failure.
CEAPI ceapi::Handle CreateEventW(void* security, int manualReset, int initialState,
                                 const char16_t* name);
CEAPI int SetEvent(ceapi::Handle event);
CEAPI int ResetEvent(ceapi::Handle event);

// Waits for an event to be set (an auto-reset event is reset by the wait) or
// a process or thread to end. kWaitObject0, kWaitTimeout, or kWaitFailed
// (error 6). Critical sections and waits raise AccessFault for a section
// address the caller cannot access.
CEAPI uint32_t WaitForSingleObject(ceapi::Handle object, uint32_t milliseconds);

// Critical sections at a device address (see ceapi::CriticalSection).
CEAPI void InitializeCriticalSection(ceapi::Address section);
CEAPI void DeleteCriticalSection(ceapi::Address section);
CEAPI void EnterCriticalSection(ceapi::Address section);
CEAPI void LeaveCriticalSection(ceapi::Address section);
