#include "kinglet/emulator/memory/physical_memory.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kinglet::emulator {

PhysicalMemory::PhysicalMemory(uint32_t base, uint32_t sizeMb) : m_base(base) {
    if (base == 0 || (base & (kSectionSize - 1)) != 0)
        throw std::invalid_argument("physical RAM base must be a nonzero multiple of 1 MB");
    // The sum is done in 64 bits because RAM may end exactly at 4 GB: 0xFFF00000 plus 1 MB gives
    // 0x100000000, which would wrap to 0 in 32 bits.
    if (sizeMb == 0 || uint64_t{base} + uint64_t{sizeMb} * kSectionSize > 0x100000000ull)
        throw std::invalid_argument("physical RAM must fit below 4 GB");
    m_sections.resize(sizeMb);
}

std::optional<uint32_t> PhysicalMemory::allocateSection() {
    const auto count = static_cast<uint32_t>(m_sections.size());
    for (uint32_t tried = 0; tried < count; ++tried) {
        // The search resumes after the last section handed out. With 64 sections, taking index 63
        // leaves m_nextFree at 64, and the modulo brings it back to 0.
        const uint32_t index = (m_nextFree + tried) % count;
        auto& section = m_sections[index];
        // A write can create a section before it is allocated, so existence alone does not mean it
        // is taken.
        if (!section)
            section = std::make_unique<Section>();
        if (section->allocated)
            continue;
        section->allocated = true;
        m_nextFree = index + 1;
        ++m_sectionsInUse;
        return m_base + index * kSectionSize;
    }
    return std::nullopt;
}

void PhysicalMemory::freeSection(uint32_t physical) {
    if (!contains(physical))
        return;
    auto& section = m_sections[(physical - m_base) / kSectionSize];
    if (!section || !section->allocated)
        return;
    for (auto& frame : section->frames) {
        if (frame) {
            frame.reset();
            --m_framesBacked;
        }
    }
    section->allocated = false;
    --m_sectionsInUse;
}

PhysicalMemory::Frame* PhysicalMemory::frameFor(uint32_t physical, bool create) {
    if (!contains(physical))
        return nullptr;
    const uint32_t offset = physical - m_base;
    auto& section = m_sections[offset / kSectionSize];
    if (!section) {
        if (!create)
            return nullptr;
        section = std::make_unique<Section>();
    }
    // Offset 0x103ABC selects section 1, then frame 3 from the remaining 0x3ABC.
    auto& frame = section->frames[(offset % kSectionSize) >> 12];
    if (!frame && create) {
        frame = std::make_unique<Frame>();
        frame->fill(0);
        ++m_framesBacked;
    }
    return frame.get();
}

const PhysicalMemory::Frame* PhysicalMemory::frameFor(uint32_t physical) const {
    return const_cast<PhysicalMemory*>(this)->frameFor(physical, false);
}

void PhysicalMemory::read(uint32_t physical, void* out, size_t length) const {
    auto* dst = static_cast<uint8_t*>(out);
    while (length > 0) {
        const uint32_t inFrame = physical & 0xFFF;
        const size_t piece = std::min<size_t>(length, 0x1000 - inFrame);
        // Unbacked RAM reads as zeros. The outside reader is asked only for addresses beyond RAM,
        // and zeros replace its output if it returns false.
        if (const Frame* frame = frameFor(physical))
            std::memcpy(dst, frame->data() + inFrame, piece);
        else if (contains(physical) || !m_outsideReader || !m_outsideReader(physical, dst, piece))
            std::memset(dst, 0, piece);
        dst += piece;
        length -= piece;
        physical += static_cast<uint32_t>(piece);
    }
}

void PhysicalMemory::write(uint32_t physical, const void* data, size_t length) {
    const auto* src = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const uint32_t inFrame = physical & 0xFFF;
        const size_t piece = std::min<size_t>(length, 0x1000 - inFrame);
        // Pieces outside RAM are dropped, but the loop still advances past them.
        if (Frame* frame = frameFor(physical, true))
            std::memcpy(frame->data() + inFrame, src, piece);
        src += piece;
        length -= piece;
        physical += static_cast<uint32_t>(piece);
    }
}

void PhysicalMemory::clearFrame(uint32_t frameNumber) {
    const uint32_t physical = frameNumber << 12;
    if (!contains(physical))
        return;
    const uint32_t offset = physical - m_base;
    auto& section = m_sections[offset / kSectionSize];
    if (!section)
        return;
    auto& frame = section->frames[(offset % kSectionSize) >> 12];
    // Count down only for a frame that had storage, to match the increment in frameFor. The
    // section stays allocated.
    if (frame) {
        frame.reset();
        --m_framesBacked;
    }
}

} // namespace kinglet::emulator
