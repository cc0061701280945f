// Reading the kernel's objects in place: the mode and access switch, typed
// reads of device memory, and the kernel lookups every operation uses.
#pragma once

#include <ceapi/ceapi.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kinglet::helper {

// Kernel mode (and, when asked, access to every slot) for the life of the
// scope; the previous mode and access key come back on every path out.
class KernelScope {
public:
    explicit KernelScope(bool allSlots = false);
    ~KernelScope();
    KernelScope(const KernelScope&) = delete;
    KernelScope& operator=(const KernelScope&) = delete;

private:
    int m_previousMode;
    uint32_t m_previousKey;
    bool m_restoreKey;
};

inline uint32_t ReadU32(uint32_t address) {
    return ceapi::readDevice<uint32_t>(address);
}
inline uint16_t ReadU16(uint32_t address) {
    return ceapi::readDevice<uint16_t>(address);
}
inline uint8_t ReadU8(uint32_t address) {
    return ceapi::readDevice<uint8_t>(address);
}
inline void ReadBytes(uint32_t address, void* out, uint32_t size) {
    if (size != 0) {
        CeReadDevice(address, out, size);
    }
}

// The most units ReadUnits takes in one read.
inline constexpr size_t kUnitsPerRead = 64;
// Up to count UTF-16 units at a device address into out, as many as one read
// can take without leaving the address's page (and at least one); returns how
// many were read. A unit that cannot be read raises the fault its own read
// raises.
size_t ReadUnits(uint32_t address, char16_t* out, size_t count);
// The first Size bytes of a kernel object read at once, and its fields.
template <uint32_t Size> class ObjectFields {
public:
    explicit ObjectFields(uint32_t address) { ReadBytes(address, m_bytes, Size); }
    uint8_t U8(uint32_t offset) const { return m_bytes[offset]; }
    uint32_t U32(uint32_t offset) const {
        uint32_t value;
        std::memcpy(&value, m_bytes + offset, sizeof value);
        return value;
    }
    const uint8_t* Bytes(uint32_t offset) const { return m_bytes + offset; }

private:
    uint8_t m_bytes[Size];
};

// The UTF-16 text at a device address: up to its NUL or maxUnits units.
std::u16string ReadText(uint32_t address, size_t maxUnits);
// The text of a name structure (its text begins 2 bytes in); empty for 0.
std::u16string ReadNameStructure(uint32_t address, size_t maxUnits);

// A pseudo-handle (64 to 95) replaced by the system handle it stands for.
uint32_t ResolvePseudoHandle(uint32_t handle);
// The handle's record, or 0 when the record does not hold that handle.
uint32_t HandleRecordOf(uint32_t handle);
// The object type byte of a handle record's class record (0 without a class).
uint8_t TypeOfRecord(uint32_t record);
// The object behind the handle when it has that type, else 0.
uint32_t ObjectOf(uint32_t handle, uint8_t type);

// An address below 0x02000000 made absolute in the slot at memoryBase.
uint32_t SlotAbsolute(uint32_t address, uint32_t memoryBase);
// Module normal form: addresses in the kernel's process slot and below
// 0x80000000 (above the first two slots) keep their low 25 bits.
uint32_t ModuleNormalForm(uint32_t address);

// The kernel object behind a critical section in the caller's memory.
inline uint32_t CriticalSectionObject(uint32_t section) {
    return ReadU32(section + offsetof(ceapi::CriticalSection, kernelRecord));
}

// The kernel's process table.
uint32_t ProcessTable();
uint32_t ProcessEntry(uint32_t index); // address of the index-th process object

} // namespace kinglet::helper
