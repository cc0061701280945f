#include "image_binding.h"

namespace kinglet::emulator {
namespace {

// The 16-bit immediate of a Thumb-2 movw or movt (imm4:i:imm3:imm8), kept
// in the instruction's two halfwords.
uint16_t Mov16Immediate(uint16_t first, uint16_t second) {
    return static_cast<uint16_t>(((first & 0x000Fu) << 12) | ((first & 0x0400u) << 1) |
                                 ((second & 0x7000u) >> 4) | (second & 0x00FFu));
}

void SetMov16Immediate(uint16_t& first, uint16_t& second, uint16_t value) {
    first = static_cast<uint16_t>((first & ~0x040Fu) | (value >> 12) | ((value & 0x0800u) >> 1));
    second =
        static_cast<uint16_t>((second & ~0x70FFu) | ((value & 0x0700u) << 4) | (value & 0x00FFu));
}

void RelocateMov32(AddressSpace& memory, uint32_t at, uint32_t delta) {
    uint16_t pair[4] = {}; // movw's halfwords, then movt's
    if (!memory.readRaw(at, pair, sizeof pair))
        return;
    const uint32_t value =
        (uint32_t{Mov16Immediate(pair[2], pair[3])} << 16) | Mov16Immediate(pair[0], pair[1]);
    const uint32_t moved = value + delta;
    SetMov16Immediate(pair[0], pair[1], static_cast<uint16_t>(moved));
    SetMov16Immediate(pair[2], pair[3], static_cast<uint16_t>(moved >> 16));
    memory.writeRaw(at, pair, sizeof pair);
}

} // namespace

void RelocateImage(AddressSpace& memory, uint32_t mappedAt, uint32_t runBase,
                   const PeImage& image) {
    const uint32_t delta = runBase - image.summary.virtualBase;
    if (delta == 0)
        return;
    for (const PeRelocation& relocation : image.relocations) {
        const uint32_t at = mappedAt + relocation.rva;
        if (relocation.type == kRelocationHighLow) {
            uint32_t word = 0;
            if (memory.readRaw(at, &word, 4))
                memory.writeWord(at, word + delta);
        } else if (relocation.type == kRelocationThumbMov32) {
            RelocateMov32(memory, at, delta);
        }
    }
}

void BindImports(AddressSpace& memory, uint32_t mappedAt, const PeImage& image,
                 const ImportResolver& resolve) {
    for (const PeImport& import : image.imports)
        if (const auto address = resolve(import.library, import.name))
            memory.writeWord(mappedAt + import.slotRva, *address);
}

} // namespace kinglet::emulator
