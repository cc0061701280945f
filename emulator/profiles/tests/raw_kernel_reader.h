#pragma once
// A reader of the device's kernel objects straight from emulated memory, as
// the helper library on the device reads them: its own offsets, nothing of
// the emulator's kernel code. Reads are kernel-mode reads with every slot
// accessible.

#include "kinglet/emulator/memory/address_space.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::emulator::testing {

struct RawThread {
    uint32_t address, id, owner, startAddress, stackBase, stackSize, kernelTime, userTime;
    uint8_t suspendCount, runState;
};

struct RawProcess {
    uint32_t address, slot, id, memoryBase, accessKey, imageBase, virtualSize, mainThread;
    std::u16string name;
    std::vector<std::u16string> commandLine;
    std::vector<RawThread> threads;
};

struct RawModule {
    uint32_t address, base, virtualSize, inUse;
    std::u16string name;
};

struct RawHandle {
    uint32_t record, value, accessLock, object;
    std::string tag;
    uint8_t type;
};

class RawKernelReader {
public:
    RawKernelReader(AddressSpace& memory, uint32_t osMajor)
        : m_memory(memory), m_osMajor(osMajor) {}

    uint32_t u32(uint32_t address) const;
    uint16_t u16(uint32_t address) const;
    uint8_t u8(uint32_t address) const;
    std::u16string text(uint32_t address, size_t maxUnits = 260) const;

    // Start-up search for the process object size: the place in the process
    // table where the slot-1 process's id, memory base and access key stand.
    std::optional<uint32_t> findProcessObjectSize(uint32_t id, uint32_t memoryBase,
                                                  uint32_t accessKey) const;
    // Start-up search for the critical-section list: words from the table's
    // start equal to `firstRecord`, confirmed by `confirm` (which creates a
    // second section and returns its record).
    template <class Confirm>
    std::optional<uint32_t> findCriticalSectionList(uint32_t firstRecord, Confirm confirm) const {
        const uint32_t table = u32(kProcessTableField);
        std::vector<uint32_t> candidates;
        for (uint32_t i = 0; i < 10000; ++i)
            if (u32(table + 4 * i) == firstRecord)
                candidates.push_back(table + 4 * i);
        for (uint32_t at : candidates) {
            const uint32_t second = confirm();
            if (u32(at) == second)
                return at;
        }
        return std::nullopt;
    }

    uint32_t recordOf(uint32_t handle) const;
    uint32_t objectOf(uint32_t handle, uint8_t type) const;
    std::vector<RawProcess> processes(uint32_t objectSize) const;
    std::vector<RawModule> modules() const;
    // The ring of handle records, from the head found from the current process's own handle.
    std::vector<RawHandle> handleRing() const;

    static constexpr uint32_t kProcessTableField = 0xFFFFCB00;

private:
    AddressSpace& m_memory;
    uint32_t m_osMajor;
};

} // namespace kinglet::emulator::testing
