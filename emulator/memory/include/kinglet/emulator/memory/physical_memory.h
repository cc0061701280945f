#pragma once
// The device's physical RAM: a range of 1 MB sections, each of 256 frames of
// 4 KB. Frames get host storage on their first write; a frame never written
// reads as zeros. Sections are handed out whole, because the kernel maps
// each megabyte of virtual memory onto one physical section (its first-level
// page table holds one word per megabyte).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kinglet::emulator {

inline constexpr uint32_t kSectionSize = 0x100000;
inline constexpr uint32_t kFramesPerSection = kSectionSize / 0x1000;

class PhysicalMemory {
public:
    // RAM from `base` (1 MB aligned, not 0) for `sizeMb` megabytes.
    PhysicalMemory(uint32_t base, uint32_t sizeMb);

    uint32_t base() const { return m_base; }
    uint32_t size() const { return static_cast<uint32_t>(m_sections.size()) * kSectionSize; }
    bool contains(uint32_t physical) const {
        return physical >= m_base && physical - m_base < size();
    }

    // Takes a free section; its physical address, or nothing when RAM is full.
    std::optional<uint32_t> allocateSection();
    // Gives a section back: its frames drop their contents and it can be
    // taken again.
    void freeSection(uint32_t physical);
    uint32_t sectionsInUse() const { return m_sectionsInUse; }

    // Frame access by physical address; reads outside RAM give zeros and
    // writes outside RAM are dropped (there is no device there).
    void read(uint32_t physical, void* out, size_t length) const;
    void write(uint32_t physical, const void* data, size_t length);
    // What answers reads outside RAM (a board's flash, say): it fills `out`
    // and returns true, or returns false and the bytes read as zeros.
    using OutsideReader = std::function<bool(uint32_t physical, void* out, size_t length)>;
    void setOutsideReader(OutsideReader reader) { m_outsideReader = std::move(reader); }
    // Drops the frame's contents (it reads as zeros again).
    void clearFrame(uint32_t frameNumber);
    // Number of frames that hold host storage.
    size_t framesBacked() const { return m_framesBacked; }

private:
    using Frame = std::array<uint8_t, 0x1000>;
    struct Section {
        bool allocated = false;
        std::array<std::unique_ptr<Frame>, kFramesPerSection> frames;
    };
    Frame* frameFor(uint32_t physical, bool create);
    const Frame* frameFor(uint32_t physical) const;

    uint32_t m_base;
    OutsideReader m_outsideReader;
    std::vector<std::unique_ptr<Section>> m_sections;
    uint32_t m_nextFree = 0;
    uint32_t m_sectionsInUse = 0;
    size_t m_framesBacked = 0;
};

} // namespace kinglet::emulator
