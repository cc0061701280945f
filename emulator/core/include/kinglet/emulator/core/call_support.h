#pragma once
// What every platform call does on entry and on failure: find the installed
// device, let a device thread stop there when it is suspended or asked to end,
// make the kernel's current process and thread follow the caller, and keep
// the last error (in the caller's identity and its thread object).

#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/core/thread_identity.h"

#include <cstdint>
#include <mutex>

namespace kinglet::device {

// The installed device for a call, or null (the last error is then 120).
Runtime* enterCall();

void setLastError(uint32_t error);

// Sets the last error and returns the failure value.
template <class T> T fail(uint32_t error, T failure) {
    setLastError(error);
    return failure;
}

// The kernel's object for a process handle or id (pseudo-handle 66: the
// caller's current process), 0 when it names no process. Takes the lock.
uint32_t processObjectOf(Runtime& runtime, uint32_t handle);
uint32_t threadObjectOf(Runtime& runtime, uint32_t handle);
// The process object the caller currently runs in.
uint32_t currentProcessObject(Runtime& runtime);

} // namespace kinglet::device
