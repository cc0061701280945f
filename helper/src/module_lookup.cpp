/*
 * Finds the process image, module or file mapping that belongs to an address and hands its name to
 * the caller. An address is tried against the process table first, then against the kernel's
 * module list, or a tool-help snapshot when that list has no head. The search helpers fill a
 * FoundModule only on a match, and the two exported calls copy from it or from the mapping's name
 * into caller buffers. The helpers expect kernel mode to be on already; the exported calls enter
 * it with access to all slots.
 */
#include "module_lookup.h"

#include "helper_state.h"
#include "kernel_access.h"

#include <algorithm>
#include <ceapi/ceapi.h>

namespace kinglet::helper {
namespace {

using namespace kinglet::helper::layout;

// Counts the terminating NUL, which is why the ReadText calls pass one unit less.
constexpr size_t kNameUnits = 260;
// Bounds the list walk, so a chain that never returns to its head still ends.
constexpr uint32_t kMaxModules = 4096;

// A module object matches when the address lies in its image.
bool ModuleHolds(uint32_t module, uint32_t address, bool fullPath, FoundModule& found) {
    const ModuleLayout& m = State().Module();
    const uint32_t base = ModuleNormalForm(ReadU32(module + m.base));
    const uint32_t size = ReadU32(module + m.virtualSize);
    // The first test makes the subtraction safe from underflow, and comparing the offset avoids
    // base + size, which could wrap past 32 bits. With base 0x01F80000 and size 0x5000, 0x01F84FFF
    // matches and 0x01F85000 does not.
    if (address < base || address - base >= size) {
        return false;
    }
    found.base = base;
    found.size = size;
    if (fullPath) {
        char16_t path[kNameUnits] = {};
        GetModuleFileNameW(module, path, kNameUnits);
        found.name = path;
    } else {
        found.name = ReadText(ReadU32(module + m.name), kNameUnits - 1);
    }
    return true;
}

bool FindInSnapshot(uint32_t address, bool fullPath, FoundModule& found) {
    const ToolhelpTable& t = State().toolhelp;
    if (t.CreateToolhelp32Snapshot == nullptr) {
        return false;
    }
    const ceapi::Handle snapshot =
        t.CreateToolhelp32Snapshot(ceapi::kSnapModule | ceapi::kSnapAllModules, 0);
    if (snapshot == ceapi::kInvalidHandle) {
        return false;
    }
    ceapi::ModuleEntry entry{};
    // Tool-help requires the size field to be set before the first Module32First call.
    entry.size = sizeof entry;
    bool matched = false;
    // After a match the loop still advances the snapshot once before it sees the flag. That is
    // harmless, because found is already filled and entry is not used again.
    for (int ok = t.Module32First(snapshot, &entry); ok && !matched;
         ok = t.Module32Next(snapshot, &entry)) {
        uint32_t probe = 0;
        // ModuleHolds reads the module object without checking for failure, so this checked copy
        // first skips an entry whose first word cannot be read.
        if (CeCopyFromDevice(&probe, entry.module, sizeof probe)) {
            matched = ModuleHolds(entry.module, address, fullPath, found);
        }
    }
    t.CloseToolhelp32Snapshot(snapshot);
    return matched;
}

// A process entry of the table whose image holds the address.
bool FindProcessImage(uint32_t address, bool fullPath, FoundModule& found) {
    for (uint32_t index = 0; index < kProcessTableEntries; ++index) {
        const uint32_t entry = ProcessEntry(index);
        const uint32_t memoryBase = ReadU32(entry + process::kMemoryBase);
        // A zero memory base marks a table entry with no process to examine.
        if (memoryBase == 0) {
            continue;
        }
        const uint32_t name = ReadU32(entry + process::kName);
        // The name pointer must lie in the same 32 MB slot as the process: base 0x08000000 and
        // name 0x08012340 both give 4 when shifted. Entry 0, the kernel's own process, is exempt
        // from this test.
        if (index > 0 && (name >> 25) != (memoryBase >> 25)) {
            continue;
        }
        // The image base may be slot-relative, so it is made absolute before the comparison; the
        // address being looked up must therefore be absolute too.
        const uint32_t base = SlotAbsolute(ReadU32(entry + process::kImageBase), memoryBase);
        const uint32_t size = ReadU32(entry + process::kVirtualSize);
        if (address < base || address - base >= size) {
            continue;
        }
        found.base = base;
        found.size = size;
        if (fullPath) {
            char16_t path[kNameUnits] = {};
            GetModuleFileNameW(ReadU32(entry + process::kId), path, kNameUnits);
            found.name = path;
        } else {
            found.name = ReadText(name, kNameUnits - 1);
        }
        return true;
    }
    return false;
}

} // namespace

void CopyText(const std::u16string& text, char16_t* out, uint32_t units) {
    if (out == nullptr || units == 0) {
        return;
    }
    // Leaves room for the NUL by cutting the text: with 4 units, "kinglet" is stored as "kin" and
    // a NUL.
    const size_t length = std::min<size_t>(text.size(), units - 1);
    std::copy_n(text.begin(), length, out);
    out[length] = 0;
}

bool FindListedModule(uint32_t address, bool fullPath, FoundModule& found) {
    const uint32_t head = ReadU32(kModuleListHead);
    if (head == 0) {
        return FindInSnapshot(address, fullPath, found);
    }
    // From OS 5 on the address is brought to the same form as the bases ModuleHolds compares; on
    // earlier systems it is compared as passed.
    const uint32_t looked = State().osMajor >= 5 ? ModuleNormalForm(address) : address;
    const ModuleLayout& m = State().Module();
    uint32_t module = head;
    for (uint32_t n = 0; module != 0 && n < kMaxModules; ++n) {
        if (ModuleHolds(module, looked, fullPath, found)) {
            return true;
        }
        module = ReadU32(module + m.next);
        // The list may be circular, so the walk ends on reaching the head again as well as on a
        // zero link.
        if (module == head) {
            break;
        }
    }
    return false;
}

int32_t FindModuleByAddress(uint32_t address, char16_t* name, uint32_t nameUnits, uint32_t* base,
                            uint32_t* size, int32_t fullPath) {
    KernelScope kernel(true);
    FoundModule found;
    // The module search runs only when no process image matches. If both fail, the caller's
    // outputs are left untouched.
    if (!FindProcessImage(address, fullPath != 0, found) &&
        !FindListedModule(address, fullPath != 0, found)) {
        return 0;
    }
    if (base) {
        *base = found.base;
    }
    if (size) {
        *size = found.size;
    }
    CopyText(found.name, name, nameUnits);
    return 1;
}

int32_t GetMappedFileName(uint32_t address, char16_t* name, uint32_t nameUnits) {
    KernelScope kernel(true);
    const uint32_t head = State().handleListHead;
    uint32_t record = head;
    // A zero list head skips the loop and reports no mapping; the count ends a walk over a damaged
    // chain.
    for (uint32_t n = 0; record != 0 && n < (1u << 20); ++n) {
        if (TypeOfRecord(record) == kTypeFileMapping) {
            const uint32_t mapping = ReadU32(record + handle::kObject);
            // The mapping's base is rounded down to 64 KB before an exact comparison. A base word
            // of 0x42013008 matches 0x42010000, but an address further inside the view does not
            // match.
            if (mapping != 0 && (ReadU32(mapping + file_mapping::kBase) & 0xFFFF0000u) == address) {
                // A mapping without a name still counts as found: the text is empty and the result
                // is 1.
                CopyText(ReadNameStructure(ReadU32(mapping + file_mapping::kName), kNameUnits - 1),
                         name, nameUnits);
                return 1;
            }
        }
        record = ReadU32(record + handle::kNext);
        if (record == head) {
            break;
        }
    }
    return 0;
}

} // namespace kinglet::helper
