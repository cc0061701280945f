// An ARM-mode image laid out in device memory: headers whose exception
// directory names the function table, the functions' code, and the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinglet::emulator::arm_code {

struct ArmFunction {
    std::vector<uint32_t> words; // instructions, then any literal pool
    uint32_t prologLength = 0;   // instructions
    uint32_t length = 0;         // instructions the table entry covers
    bool hasHandler = false;     // handler and data words stand before the start
};

inline constexpr uint32_t kImageSize = 0x10000;
inline constexpr uint32_t kCodeOffset = 0x1000;
inline constexpr uint32_t kTableOffset = 0x3000;
inline constexpr uint32_t kHandlerWord = 0xE1A0F00E; // the handler: mov pc, lr

class ArmImage {
public:
    // runBase: where the code runs; linkedBase: the address form the function
    // table uses (slot-relative for a process's image).
    ArmImage(uint32_t runBase, uint32_t linkedBase)
        : m_runBase(runBase), m_linkedBase(linkedBase) {}

    // Places a function; returns the address it runs at.
    uint32_t Add(const ArmFunction& function);
    // Replaces the word at a run address (a literal or a call filled in later).
    void Patch(uint32_t runAddress, uint32_t word);

    uint32_t RunBase() const { return m_runBase; }
    uint32_t LinkedBase() const { return m_linkedBase; }
    uint32_t TableAddress() const { return m_runBase + kTableOffset; }
    uint32_t TableSize() const { return static_cast<uint32_t>(m_table.size() * 4); }
    // The whole image, from its base.
    std::vector<uint8_t> Bytes() const;

private:
    uint32_t m_runBase;
    uint32_t m_linkedBase;
    std::vector<uint32_t> m_code;
    std::vector<uint32_t> m_table;
};

// BL from one run address to another.
uint32_t BranchAndLink(uint32_t from, uint32_t to);

} // namespace kinglet::emulator::arm_code
