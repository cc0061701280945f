// Kernel mode and access keys, the pointer check, the kernel library control
// (debug data, callback registration) and the kernel's callback service that
// runs a function inside another process.
// Implemented by: emulator/core.
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

// Access key bits: bit n lets the thread use slot n's memory (slot 0 is the
// kernel's, slot 1 the first process).
inline constexpr uint32_t kAllSlots = 0xFFFFFFFF;

// Kernel library control: library 1 is the kernel itself, library 2 the
// kernel's hook registry.
inline constexpr uint32_t kKernelLibrary = 1;
inline constexpr uint32_t kHookLibrary = 2;
// Library 1, control 6: the kernel's debug data word (4-byte output); it is 0
// when no kernel debugger is attached.
inline constexpr uint32_t kKernelDebugData = 6;
// Library 2, control 1: register a callback. Input: one KernelHookRequest. The
// kernel calls the routine at once with its hook table (below) and the
// request's context; the control succeeds when the routine returns nonzero.
inline constexpr uint32_t kRegisterKernelHook = 1;

// What the kernel hands to a registered callback: its entry points and data.
// Fields are device addresses; osMajor tells which layout the kernel uses.
struct KernelHooks {
    uint32_t size; // sizeof(KernelHooks)
    uint32_t osMajor;
    uint32_t osMinor;
    uint32_t kernelDataPage;      // base of the kernel data page
    uint32_t processTable;        // the 32 process objects
    uint32_t processObjectSize;   // the stride of that table
    uint32_t moduleListHead;      // head of the kernel's module list (0: none)
    uint32_t kernelReturnAddress; // where a call from a process into the kernel returns
    uint32_t kernelImageBase;
    uint32_t kernelImageSize;
};

using KernelHookRoutine = int (*)(const KernelHooks* hooks, void* context);

struct KernelHookRequest {
    KernelHookRoutine routine;
    void* context;
};

// The kernel's callback service: runs function(argument) inside the process
// that `process` names, on the calling thread, which meanwhile has that process
// as its current process (its slot-0 addresses and module list are that
// process's) and access to its slot. The function is host code: an export found
// with GetProcAddressW (coredll's "LoadLibraryW" and "FreeLibrary" have this
// shape: one pointer-or-handle argument, a u32 result) or the caller's own.
using CallBackRoutine = uint32_t (*)(uintptr_t argument);

struct CallBackInfo {
    Handle process;
    CallBackRoutine function;
    uintptr_t argument;
};

// Pointer check modes.
inline constexpr uint32_t kCheckRead = 1;
inline constexpr uint32_t kCheckWrite = 2;

} // namespace ceapi

// Switches the calling thread into (nonzero) or out of kernel mode; returns
// the previous mode (nonzero: it was in kernel mode).
CEAPI int SetKMode(int kernelMode);
// Sets the calling thread's access key; returns the previous key.
CEAPI uint32_t SetProcPermissions(uint32_t accessKey);
CEAPI uint32_t GetCurrentPermissions();

// The address made absolute in the process's slot (addresses below 0x02000000
// get its slot base or-ed in; others stay). 0 with error 6 for a bad handle.
CEAPI ceapi::Address MapPtrToProcess(ceapi::Address address, ceapi::Handle process);

// The kernel's pointer check: nonzero when the calling process may read (or,
// with kCheckWrite, write) every byte of the range under its current mode and
// access key; 0 with error 87 otherwise.
CEAPI int CeCheckPointer(ceapi::Address address, uint32_t size, uint32_t mode);

// Kernel library control. Nonzero on success; 87 for an unknown library or
// control or a buffer of the wrong size. returned (may be null) gets the bytes
// written to out.
CEAPI int KernelLibIoControl(uint32_t library, uint32_t control, void* in, uint32_t inSize,
                             void* out, uint32_t outSize, uint32_t* returned);

// The callback service (see ceapi::CallBackInfo). Returns the function's result;
// 0 with error 6 when the process handle is bad, 87 without a function.
CEAPI uint32_t PerformCallBack(const ceapi::CallBackInfo* info);
