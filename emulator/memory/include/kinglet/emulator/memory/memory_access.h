#pragma once
// Who is touching memory, and how a touch can fail.

#include <cstdint>

namespace kinglet::emulator {

// The touching thread's rights: kernel space needs kernel mode; a process
// slot needs that slot's bit in the access key; addresses below 0x02000000
// mean the slot at currentSlotBase (the thread's current process).
struct AccessContext {
    bool kernelMode = false;
    uint32_t accessKey = 0;
    uint32_t currentSlotBase = 0;

    static AccessContext kernel() { return {true, 0xFFFFFFFF, 0}; }
};

enum class FaultKind : uint8_t {
    None,
    KernelSpace,  // kernel address outside kernel mode
    AccessKey,    // process slot outside the access key
    NotCommitted, // free or reserved page
    Protection,   // the page's protection forbids the access
    Guard,        // first touch of a guard page (the guard is then removed)
};

struct Fault {
    FaultKind kind = FaultKind::None;
    uint32_t address = 0; // absolute address of the first byte that faulted
    bool isWrite = false;

    explicit operator bool() const { return kind != FaultKind::None; }
};

const char* faultKindName(FaultKind kind);

} // namespace kinglet::emulator
