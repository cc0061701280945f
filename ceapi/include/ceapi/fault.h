// The fault a platform memory access raises.
// Implemented by: emulator/core (kinglet_device defines the type's key function,
// so its type information is one and the same in every device program).
//
// A read or write through ceapi of kernel space outside kernel mode, of a slot
// outside the thread's access key, of unmapped memory or against the page
// protection raises AccessFault. Device code that must survive such a fault (the
// agent's guard around helper calls) catches it; CeCopyFromDevice reports the
// same condition as a failed call instead of raising.
#pragma once

#include <cstdint>
#include <exception>

namespace ceapi {

enum class FaultReason : uint32_t {
    Unmapped = 1,    // no committed page at the address
    KernelSpace = 2, // kernel address used outside kernel mode
    SlotAccess = 3,  // another process's slot outside the access key
    Protection = 4,  // page protection forbids the access (no access, read-only, guard)
};

class __attribute__((visibility("default"))) AccessFault : public std::exception {
public:
    AccessFault(uint32_t address, FaultReason reason, bool write) noexcept
        : m_address(address), m_reason(reason), m_write(write) {}
    ~AccessFault() override;
    const char* what() const noexcept override;

    uint32_t address() const noexcept { return m_address; }
    FaultReason reason() const noexcept { return m_reason; }
    bool isWrite() const noexcept { return m_write; }

private:
    uint32_t m_address;
    FaultReason m_reason;
    bool m_write;
};

} // namespace ceapi
