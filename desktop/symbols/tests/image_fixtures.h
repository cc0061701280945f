#pragma once

// The device images built by emulator/images, read through their manifest.

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kinglet::symbols::testing {

struct FixtureLine {
    uint32_t rva = 0;
    uint32_t line = 0;
};

struct FixtureFunction {
    std::string name;
    uint32_t rva = 0;
    uint32_t length = 0;
    std::string file; // empty without lines
    std::vector<FixtureLine> lines;
    std::vector<uint32_t> returnAddresses; // RVAs just after its call instructions
};

struct FixtureNoLineFunction {
    std::string name;
    uint32_t rva = 0;
    uint32_t linesEndBefore = 0;
    std::string functionBefore;
};

struct FixtureImage {
    std::string name;
    std::filesystem::path path;
    uint32_t preferredBase = 0;
    uint32_t sizeOfImage = 0;
    std::vector<FixtureFunction> functions;
    std::vector<FixtureNoLineFunction> functionsWithoutLines;
    std::map<std::string, uint32_t> exports; // name -> RVA, from the export table

    const FixtureFunction& function(const std::string& functionName) const;
};

class ImageFixtures {
public:
    explicit ImageFixtures(const std::string& arch); // "x86", "ARM" or "ARM/4.20"

    const std::filesystem::path& folder() const { return m_folder; }
    const FixtureImage& image(const std::string& name) const;

private:
    std::filesystem::path m_folder;
    std::vector<FixtureImage> m_images;
};

// A scratch folder removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace kinglet::symbols::testing
