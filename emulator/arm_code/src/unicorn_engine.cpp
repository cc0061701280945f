#include "unicorn_engine.h"

#include <algorithm>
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
    } else if (kept->second.bytes != bytes) {
        uc_ctl_remove_cache(m_uc, region.base, uint64_t{region.base} + region.size);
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

uint32_t UnicornEngine::Word(uint32_t address) const {
    uint32_t word = 0;
    uc_mem_read(m_uc, address, &word, 4);
    return word;
}

UnicornEngine::MappedRegions::iterator UnicornEngine::Unmap(MappedRegions::iterator region) {
    const uint64_t size = region->second.bytes.size();
    uc_ctl_remove_cache(m_uc, region->first, region->first + size);
    uc_mem_unmap(m_uc, region->first, size);
    return m_mapped.erase(region);
}

} // namespace kinglet::emulator::arm_code
