#pragma once
// A small reader of PE image headers: what the device's kernel keeps about
// an image (the 28-byte summary), its sections for mapping, its exports, and
// what the loader needs to run its code elsewhere than its preferred base
// (imports by name and base relocations).

#include "kinglet/emulator/kernel/kernel.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kinglet::emulator {

struct PeSection {
    std::string name;
    uint32_t virtualAddress = 0; // relative to the image base
    uint32_t virtualSize = 0;
    uint32_t rawOffset = 0;
    uint32_t rawSize = 0;
    uint32_t characteristics = 0;
    uint32_t protection() const; // the page protection the section is mapped with
};

struct PeImport {
    std::string library;  // "coredll.dll" as the image names it
    std::string name;     // the function imported by name
    uint32_t slotRva = 0; // its import address table slot
};

struct PeRelocation {
    uint32_t rva = 0;
    uint16_t type = 0; // kRelocationHighLow or kRelocationThumbMov32
};
inline constexpr uint16_t kRelocationHighLow = 3;
inline constexpr uint16_t kRelocationThumbMov32 = 7; // a movw, movt pair

struct PeImage {
    std::filesystem::path file;
    std::vector<uint8_t> bytes;
    uint16_t machine = 0;
    bool isDll = false;
    uint32_t entryPoint = 0; // relative
    uint32_t headersSize = 0;
    ImageSummary summary;
    std::vector<PeSection> sections;
    std::map<std::string, uint32_t> exports; // name -> relative address
    std::vector<PeImport> imports;
    std::vector<PeRelocation> relocations;
};

// Reads the image; throws std::runtime_error naming the file and what is wrong.
PeImage readPeImage(const std::filesystem::path& file);

} // namespace kinglet::emulator
