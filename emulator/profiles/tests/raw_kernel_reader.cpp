/*
 * Decodes processes, threads, modules and handles from raw emulated memory by fixed offsets.
 * Everything goes through three small read functions that turn a failed read into 0, and the list
 * walks treat 0 as the end. Handles are resolved in two steps, from value to record and from
 * record to object. Process decoding also needs the object size, which must be found by the search
 * first, because the table's stride is not fixed here.
 */
#include "raw_kernel_reader.h"

namespace kinglet::emulator::testing {

namespace {
const AccessContext kKernelMode{true, 0xFFFFFFFF, 0};
}

// A fault yields 0, so callers cannot tell unreadable memory from a stored zero. The walks below
// rely on this to stop at a bad pointer.
uint32_t RawKernelReader::u32(uint32_t address) const {
    uint32_t value = 0;
    return m_memory.read(kKernelMode, address, &value, 4) ? 0 : value;
}
uint16_t RawKernelReader::u16(uint32_t address) const {
    uint16_t value = 0;
    return m_memory.read(kKernelMode, address, &value, 2) ? 0 : value;
}
uint8_t RawKernelReader::u8(uint32_t address) const {
    uint8_t value = 0;
    return m_memory.read(kKernelMode, address, &value, 1) ? 0 : value;
}

// Stops at the terminator, at the unit limit or at unreadable memory, which reads as 0. A null
// address gives an empty text without any read.
std::u16string RawKernelReader::text(uint32_t address, size_t maxUnits) const {
    std::u16string out;
    for (size_t i = 0; address && i < maxUnits; ++i) {
        const auto unit = static_cast<char16_t>(u16(address + static_cast<uint32_t>(2 * i)));
        if (!unit)
            break;
        out.push_back(unit);
    }
    return out;
}

std::optional<uint32_t> RawKernelReader::findProcessObjectSize(uint32_t id, uint32_t memoryBase,
                                                               uint32_t accessKey) const {
    const uint32_t table = u32(kProcessTableField);
    // id at 8, memory base at 12, access key at 20 of a process object.
    for (uint32_t word = 1; word + 3 < 3392; ++word) {
        const uint32_t at = table + 4 * word;
        if (u32(at) == id && u32(at + 4) == memoryBase && u32(at + 12) == accessKey)
            return at - table - 8;
    }
    return std::nullopt;
}

uint32_t RawKernelReader::recordOf(uint32_t handle) const {
    if (handle >= 64 && handle <= 95)
        handle = u32(0xFFFFC704 + 4 * handle);
    // Clears the top three and the low two bits of the handle and adds the base address:
    // 0x8FA0012E becomes offset 0x0FA0012C.
    const uint32_t record = (handle & ~0xE0000003u) + u32(0xFFFFC89C);
    // The record must hold the complete handle, including the bits masked off above, so a stale
    // handle to a reused record gives 0.
    return handle && u32(record + 8) == handle ? record : 0;
}

uint32_t RawKernelReader::objectOf(uint32_t handle, uint8_t type) const {
    const uint32_t record = recordOf(handle);
    if (!record)
        return 0;
    const uint32_t classRecord = u32(record + 20);
    // The type comes from the class record, not from the handle, and a mismatch gives 0 just as an
    // unknown handle does.
    return classRecord && u8(classRecord + 5) == type ? u32(record + 24) : 0;
}

std::vector<RawProcess> RawKernelReader::processes(uint32_t objectSize) const {
    std::vector<RawProcess> found;
    const uint32_t table = u32(kProcessTableField);
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t p = table + i * objectSize;
        // A zero memory base marks an unused table entry. Skipping it means that an index in the
        // result equals the slot only while the table has no gaps.
        if (!u32(p + 12))
            continue;
        RawProcess process{p,           u8(p),        u32(p + 8),  u32(p + 12),       u32(p + 20),
                           u32(p + 24), u32(p + 108), u32(p + 52), text(u32(p + 32)), {},
                           {}};
        // The command line is a run of zero-terminated strings closed by an empty one. Each step
        // skips the text and its terminator: "ab" takes 3 units, so 6 bytes.
        for (uint32_t line = u32(p + 72); line;) {
            std::u16string piece = text(line);
            if (piece.empty())
                break;
            line += static_cast<uint32_t>((piece.size() + 1) * 2);
            process.commandLine.push_back(std::move(piece));
        }
        // Threads are linked through offset 8. The limit of 1000 ends the walk if a damaged list
        // loops back on itself.
        for (uint32_t t = u32(p + 16); t && process.threads.size() < 1000; t = u32(t + 8))
            process.threads.push_back({t, u32(t + 60), u32(t + 16), u32(t + 92), u32(t + 28),
                                       u32(t + 32), u32(t + 564), u32(t + 568), u8(t + 2),
                                       static_cast<uint8_t>(u16(t) & 3)});
        found.push_back(std::move(process));
    }
    return found;
}

std::vector<RawModule> RawKernelReader::modules() const {
    // The two fields lie 4 bytes further on before major version 5; the other module offsets are
    // the same for both.
    const uint32_t baseField = m_osMajor >= 5 ? 80 : 84;
    const uint32_t sizeField = m_osMajor >= 5 ? 124 : 128;
    std::vector<RawModule> found;
    for (uint32_t m = u32(0xFFFFCB24); m && found.size() < 1000; m = u32(m + 4))
        found.push_back({m, u32(m + baseField), u32(m + sizeField), u32(m + 12), text(u32(m + 8))});
    return found;
}

std::vector<RawHandle> RawKernelReader::handleRing() const {
    // From the current process's own handle, walk to the first record that no
    // handle value finds: the ring's head.
    const uint32_t start = recordOf(66);
    if (!start)
        return {};
    uint32_t head = u32(start + 0);
    // The head is recognised by failing the round trip through recordOf. The walk also ends on
    // returning to the start or after a million steps.
    for (size_t steps = 0; head != start && recordOf(u32(head + 8)) == head && steps < 1000000;
         ++steps)
        head = u32(head + 0);
    // If the record reached still answers to its own handle value, the walk ended without meeting
    // a head, and the result is empty.
    if (recordOf(u32(head + 8)) == head)
        return {};
    std::vector<RawHandle> ring;
    // Starts after the head and stops on reaching it again, so the head itself is not listed as a
    // handle.
    for (uint32_t r = u32(head); r != head && r && ring.size() < 1000000; r = u32(r)) {
        const uint32_t classRecord = u32(r + 20);
        std::string tag;
        for (uint32_t i = 0; i < 4; ++i)
            tag.push_back(static_cast<char>(u8(classRecord + i)));
        ring.push_back({r, u32(r + 8), u32(r + 12), u32(r + 24), tag, u8(classRecord + 5)});
    }
    return ring;
}

} // namespace kinglet::emulator::testing
