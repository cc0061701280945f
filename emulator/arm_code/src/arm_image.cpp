#include "arm_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kinglet::emulator::arm_code {
namespace {

constexpr uint32_t kDiscardable = 0x02000000; // sections the loader leaves out (debug data)
constexpr uint32_t kAllocationGranularity = 0x10000;

} // namespace

ArmImage::ArmImage(const std::filesystem::path& file)
    : m_file(readPeImage(file)), m_runBase(m_file.summary.virtualBase) {
    const auto table = std::find_if(m_file.sections.begin(), m_file.sections.end(),
                                    [](const PeSection& s) { return s.name == ".pdata"; });
    if (table == m_file.sections.end()) {
        throw std::runtime_error("ARM image " + file.string() + " has no function table");
    }
    m_table = *table;
    m_memory.assign(m_file.summary.virtualSize, 0);
    auto copy = [&](uint32_t to, uint32_t from, uint32_t size) {
        if (uint64_t{to} + size > m_memory.size() || uint64_t{from} + size > m_file.bytes.size()) {
            throw std::runtime_error("ARM image " + file.string() + " has a section past its end");
        }
        std::memcpy(m_memory.data() + to, m_file.bytes.data() + from, size);
    };
    copy(0, 0, m_file.headersSize);
    for (const PeSection& section : m_file.sections) {
        if ((section.characteristics & kDiscardable) == 0) {
            copy(section.virtualAddress, section.rawOffset,
                 std::min(section.virtualSize, section.rawSize));
        }
    }
}

uint32_t ArmImage::Address(const std::string& symbol) const {
    const auto found = m_file.exports.find(symbol);
    if (found == m_file.exports.end()) {
        throw std::runtime_error("ARM image " + m_file.file.string() + " exports no " + symbol);
    }
    return m_runBase + found->second;
}

void ArmImage::Patch(uint32_t runAddress, uint32_t word) {
    const uint32_t offset = runAddress - m_runBase;
    if (uint64_t{offset} + 4 > m_memory.size()) {
        throw std::out_of_range("ARM image patch outside the image");
    }
    std::memcpy(m_memory.data() + offset, &word, 4);
}

uint32_t ArmImage::Size() const {
    return (m_file.summary.virtualSize + kAllocationGranularity - 1) / kAllocationGranularity *
           kAllocationGranularity;
}

} // namespace kinglet::emulator::arm_code
