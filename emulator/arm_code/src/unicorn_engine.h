// A Unicorn engine over copies of the device's memory: regions mapped from the
// device's pages, kept with their translated code from one run to the next
// while their bytes stay the same.
#pragma once

#include "arm_runner.h"

#include <map>
#include <unicorn/unicorn.h>
#include <vector>

namespace kinglet::emulator::arm_code {

// Throws std::runtime_error naming the run and the step that failed.
void CheckUnicorn(uc_err error, const char* what);

// Writes bytes the engine's Read gave back to the device at the regions.
void WriteBack(AddressSpace& memory, const std::vector<Region>& regions,
               const std::vector<std::vector<uint8_t>>& bytes);

class UnicornEngine {
public:
    UnicornEngine(uc_arch arch, uc_mode mode);
    ~UnicornEngine();
    UnicornEngine(const UnicornEngine&) = delete;
    UnicornEngine& operator=(const UnicornEngine&) = delete;
    uc_engine* get() const { return m_uc; }

    // A run maps its regions between these two; the regions of an earlier
    // run that this one does not map are unmapped at the end.
    void BeginMapping();
    void Map(Region region, const AddressSpace& memory);
    void EndMapping();

    // Reads what the code sees (as uc_mem_read does: false where some byte
    // is not mapped), from the mapped regions' memory where it lies in one.
    bool Read(uint32_t address, void* bytes, uint32_t size) const;
    uint32_t Word(uint32_t address) const; // 0 where not mapped
    // The bytes of the regions as the code has left them so far.
    std::vector<std::vector<uint8_t>> Read(const std::vector<Region>& regions) const;

private:
    struct Mapped {
        std::vector<uint8_t> bytes;   // the device's, as the run began
        std::vector<uint8_t> backing; // what the engine runs on
        bool used = false;
    };
    using MappedRegions = std::map<uint32_t, Mapped>;

    MappedRegions::iterator Unmap(MappedRegions::iterator region);

    uc_engine* m_uc = nullptr;
    MappedRegions m_mapped; // by base
};

} // namespace kinglet::emulator::arm_code
