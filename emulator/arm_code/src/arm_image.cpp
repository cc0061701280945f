/*
 * Builds an ARM image from two growing word lists, code and function table, and flattens them on
 * request. Adding a function appends its words and a two-word table entry; the byte form sets both
 * lists at fixed offsets behind minimal PE headers. Patching reaches only words already added, and
 * the bytes show the lists as they stand at that moment.
 */
#include "arm_image.h"

#include <cstring>
#include <stdexcept>

namespace kinglet::emulator::arm_code {
namespace {

constexpr uint32_t kNewHeader = 0x80;
constexpr uint32_t kExceptionDirectory = kNewHeader + 24 + 96 + 3 * 8;

void PutWord(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t word) {
    std::memcpy(bytes.data() + offset, &word, 4);
}

} // namespace

uint32_t ArmImage::Add(const ArmFunction& function) {
    if (function.hasHandler) {
        m_code.push_back(kHandlerWord); // handler address, filled below
        m_code.push_back(0x0000CAFE);   // handler data
    }
    const uint32_t offset = kCodeOffset + static_cast<uint32_t>(m_code.size() * 4);
    if (function.hasHandler) {
        m_code[m_code.size() - 2] = m_runBase + offset - 8; // the word "mov pc, lr" itself
    }
    m_code.insert(m_code.end(), function.words.begin(), function.words.end());
    // Code may fill 0x3000 - 0x1000 = 0x2000 bytes, 2048 words, exactly; one more would run into
    // the table.
    if (kCodeOffset + m_code.size() * 4 > kTableOffset) {
        throw std::length_error("ARM image code does not fit");
    }
    // Nothing is masked here, so prologLength must stay below 256 or it spills into the length
    // bits.
    const uint32_t information = function.prologLength | (function.length << 8) | (1u << 30) |
                                 (function.hasHandler ? 1u << 31 : 0u);
    m_table.push_back(m_linkedBase + offset);
    m_table.push_back(information);
    return m_runBase + offset;
}

void ArmImage::Patch(uint32_t runAddress, uint32_t word) {
    m_code.at((runAddress - m_runBase - kCodeOffset) / 4) = word;
}

std::vector<uint8_t> ArmImage::Bytes() const {
    std::vector<uint8_t> bytes(kTableOffset + m_table.size() * 4);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    PutWord(bytes, 0x3C, kNewHeader);
    PutWord(bytes, kNewHeader, 0x00004550); // "PE\0\0"
    PutWord(bytes, kNewHeader + 4, 0x01C2); // ARM-mode machine
    PutWord(bytes, kExceptionDirectory, kTableOffset);
    PutWord(bytes, kExceptionDirectory + 4, TableSize());
    std::memcpy(bytes.data() + kCodeOffset, m_code.data(), m_code.size() * 4);
    std::memcpy(bytes.data() + kTableOffset, m_table.data(), m_table.size() * 4);
    return bytes;
}

uint32_t BranchAndLink(uint32_t from, uint32_t to) {
    // ARM reads Pc as 8 past the branch and counts in words: from 0x1000 to 0x1010 gives (0x10 -
    // 8) >> 2 = 2, so 0xEB000002.
    return 0xEB000000u | (((to - from - 8) >> 2) & 0x00FFFFFFu);
}

} // namespace kinglet::emulator::arm_code
