#include "unicorn_engine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kinglet::emulator::arm_code {
namespace {

constexpr uint32_t kPageBytes = 0x1000;

} // namespace

void CheckUnicorn(uc_err error, const char* what) {
    if (error != UC_ERR_OK) {
        throw std::runtime_error(std::string("code run: ") + what + ": " + uc_strerror(error));
    }
}

UnicornEngine::UnicornEngine(uc_arch arch, uc_mode mode) {
    CheckUnicorn(uc_open(arch, mode, &m_uc), "open");
}

UnicornEngine::~UnicornEngine() {
    uc_close(m_uc);
}

void UnicornEngine::BeginMapping() {
    for (auto& [base, mapped] : m_mapped) {
        mapped.used = false;
    }
}

// A region the last run mapped at the same place keeps its mapping, and its
// translated code while its bytes are the same.
void UnicornEngine::Map(Region region, const AddressSpace& memory) {
    // Page by page: a page the device has not committed reads as zeros.
    std::vector<uint8_t> bytes(region.size);
    for (uint32_t page = 0; page < region.size; page += kPageBytes) {
        memory.readRaw(region.base + region.deviceOffset + page, bytes.data() + page,
                       std::min<uint32_t>(kPageBytes, region.size - page));
    }
    auto kept = m_mapped.find(region.base);
    if (kept != m_mapped.end() && kept->second.bytes.size() != region.size) {
        Unmap(kept);
        kept = m_mapped.end();
    }
    if (kept == m_mapped.end()) {
        // Backed by memory of ours: the engine's own would be zeroed in large
        // pages for every stack a run maps.
        kept = m_mapped.emplace(region.base, Mapped{}).first;
        kept->second.backing.resize(region.size);
        CheckUnicorn(uc_mem_map_ptr(m_uc, region.base, region.size, UC_PROT_ALL,
                                    kept->second.backing.data()),
                     "map");
    } else {
        // Only the pages that changed lose their translated code: processes
        // of one image differ in their data, not their code.
        for (uint32_t page = 0; page < region.size; page += kPageBytes) {
            const uint32_t length = std::min<uint32_t>(kPageBytes, region.size - page);
            if (!std::equal(bytes.begin() + page, bytes.begin() + page + length,
                            kept->second.bytes.begin() + page))
                uc_ctl_remove_cache(m_uc, uint64_t{region.base} + page,
                                    uint64_t{region.base} + page + length);
        }
    }
    std::copy(bytes.begin(), bytes.end(), kept->second.backing.begin());
    kept->second.bytes = std::move(bytes);
    kept->second.used = true;
}

void UnicornEngine::EndMapping() {
    for (auto it = m_mapped.begin(); it != m_mapped.end();) {
        it = it->second.used ? std::next(it) : Unmap(it);
    }
}

// The engine's own read looks the region up through its memory map, which
// costs more than the instruction hook that checks every instruction for a
// call.
bool UnicornEngine::Read(uint32_t address, void* bytes, uint32_t size) const {
    auto region = m_mapped.upper_bound(address);
    if (region != m_mapped.begin()) {
        --region;
        const uint64_t offset = address - region->first;
        if (offset + size <= region->second.backing.size()) {
            std::memcpy(bytes, region->second.backing.data() + offset, size);
            return true;
        }
    }
    return uc_mem_read(m_uc, address, bytes, size) == UC_ERR_OK;
}

uint32_t UnicornEngine::Word(uint32_t address) const {
    uint32_t word = 0;
    Read(address, &word, 4);
    return word;
}

std::vector<std::vector<uint8_t>> UnicornEngine::Read(const std::vector<Region>& regions) const {
    std::vector<std::vector<uint8_t>> bytes;
    for (const Region& region : regions) {
        bytes.emplace_back(region.size);
        CheckUnicorn(uc_mem_read(m_uc, region.base, bytes.back().data(), region.size), "read");
    }
    return bytes;
}

void WriteBack(AddressSpace& memory, const std::vector<Region>& regions,
               const std::vector<std::vector<uint8_t>>& bytes) {
    for (size_t i = 0; i < regions.size(); ++i) {
        memory.writeRaw(regions[i].base + regions[i].deviceOffset, bytes[i].data(),
                        bytes[i].size());
    }
}

UnicornEngine::MappedRegions::iterator UnicornEngine::Unmap(MappedRegions::iterator region) {
    const uint64_t size = region->second.bytes.size();
    uc_ctl_remove_cache(m_uc, region->first, region->first + size);
    uc_mem_unmap(m_uc, region->first, size);
    return m_mapped.erase(region);
}

} // namespace kinglet::emulator::arm_code
