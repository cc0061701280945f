#include "kernel_access.h"

#include "helper_state.h"
#include "kernel_offsets.h"

#include <algorithm>

namespace kinglet::helper {
namespace {

constexpr uint32_t kPageBytes = 4096;

} // namespace

// Members initialise in declaration order, so the mode switches before the access key. The
// destructor undoes them in reverse, restoring the key while still in kernel mode.
KernelScope::KernelScope(bool allSlots)
    : m_previousMode(SetKMode(1)),
      m_previousKey(allSlots ? SetProcPermissions(ceapi::kAllSlots) : 0), m_restoreKey(allSlots) {}

KernelScope::~KernelScope() {
    if (m_restoreKey) {
        SetProcPermissions(m_previousKey);
    }
    SetKMode(m_previousMode);
}

size_t ReadUnits(uint32_t address, char16_t* out, size_t count) {
    // Access rules hold per page, so the units up to the page's end read
    // alike; a short piece keeps a short text's read short.
    const size_t toPageEnd = (kPageBytes - (address & (kPageBytes - 1))) / 2;
    const size_t units = std::min({count, toPageEnd, kUnitsPerRead});
    if (units > 1 && CeCopyFromDevice(out, address, static_cast<uint32_t>(2 * units))) {
        return units;
    }
    out[0] = ceapi::readDevice<char16_t>(address);
    return 1;
}

std::u16string ReadText(uint32_t address, size_t maxUnits) {
    std::u16string text;
    if (address == 0) {
        return text;
    }
    char16_t piece[kUnitsPerRead];
    while (text.size() < maxUnits) {
        const size_t got = ReadUnits(address + 2 * static_cast<uint32_t>(text.size()), piece,
                                     maxUnits - text.size());
        const char16_t* end = std::find(piece, piece + got, u'\0');
        text.append(piece, static_cast<size_t>(end - piece));
        if (end != piece + got) {
            break;
        }
    }
    return text;
}

std::u16string ReadNameStructure(uint32_t address, size_t maxUnits) {
    return address == 0 ? std::u16string() : ReadText(address + layout::kNameText, maxUnits);
}

uint32_t ResolvePseudoHandle(uint32_t handle) {
    if (handle >= ceapi::kFirstPseudoHandle && handle <= ceapi::kLastPseudoHandle) {
        return ReadU32(layout::kSystemHandles + 4 * handle);
    }
    return handle;
}

uint32_t HandleRecordOf(uint32_t handle) {
    const uint32_t value = ResolvePseudoHandle(handle);
    if (value == 0) {
        return 0;
    }
    // The mask drops the top three and low two bits: 0x8F001236 leads to the record at 0x0F001234
    // plus the base. Comparing the full value afterwards rejects a handle that differs in the
    // dropped bits.
    const uint32_t record = (value & layout::handle::kValueMask) + ReadU32(layout::kHandleBase);
    uint32_t held = 0;
    if (!CeCopyFromDevice(&held, record + layout::handle::kValue, sizeof held)) {
        return 0;
    }
    return held == value ? record : 0;
}

uint8_t TypeOfRecord(uint32_t record) {
    const uint32_t classRecord = ReadU32(record + layout::handle::kClass);
    return classRecord == 0 ? 0 : ReadU8(classRecord + layout::class_record::kType);
}

uint32_t ObjectOf(uint32_t handle, uint8_t type) {
    const uint32_t record = HandleRecordOf(handle);
    if (record == 0 || TypeOfRecord(record) != type) {
        return 0;
    }
    return ReadU32(record + layout::handle::kObject);
}

uint32_t SlotAbsolute(uint32_t address, uint32_t memoryBase) {
    // With memoryBase 0x08000000, 0x00011000 becomes 0x08011000; 0 stays 0, so a null pointer
    // remains recognisable.
    return address != 0 && address < 0x02000000 ? (address | memoryBase) : address;
}

uint32_t ModuleNormalForm(uint32_t address) {
    if (address < 0x04000000) {
        return address;
    }
    // 0x06012000 and 0xC2012000 both become 0x00012000, while 0x80012000 is returned unchanged.
    if (address < 0x80000000 || (address >> 25) == (0xC2000000u >> 25)) {
        return address & 0x01FFFFFF;
    }
    return address;
}

uint32_t ProcessTable() {
    return ReadU32(layout::kProcessTable);
}

uint32_t ProcessEntry(uint32_t index) {
    return ProcessTable() + index * State().processObjectSize;
}

} // namespace kinglet::helper
