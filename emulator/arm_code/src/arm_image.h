// An ARM-mode image read from its file and laid out for device memory: its
// headers and loaded sections, with a word here and there filled in before it
// is placed (the addresses its code finds only at run time).
#pragma once

#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/emulator/profiles/pe_header_reader.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kinglet::emulator::arm_code {

class ArmImage {
public:
    // The image to run at its base. Throws std::runtime_error when the file is
    // no such image.
    explicit ArmImage(const std::filesystem::path& file);

    // Runs the image elsewhere (a process's image in its slot).
    void SetRunBase(uint32_t runBase) { m_runBase = runBase; }

    // The run address of a symbol the image exports; throws when it has none.
    uint32_t Address(const std::string& symbol) const;
    // Replaces the word at a run address (a literal filled in at run time).
    void Patch(uint32_t runAddress, uint32_t word);

    uint32_t RunBase() const { return m_runBase; }
    // The memory the image takes: its size rounded up to 64 KB.
    uint32_t Size() const;
    const ImageSummary& Summary() const { return m_file.summary; }
    // The function table (its exception directory).
    uint32_t TableAddress() const { return m_runBase + m_table.virtualAddress; }
    uint32_t TableSize() const { return m_table.virtualSize; }
    // The image as it lies in memory, from its base.
    const std::vector<uint8_t>& Bytes() const { return m_memory; }

private:
    PeImage m_file;
    uint32_t m_runBase;
    PeSection m_table;
    std::vector<uint8_t> m_memory;
};

} // namespace kinglet::emulator::arm_code
