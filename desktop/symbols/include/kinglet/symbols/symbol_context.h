#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::symbols {

class ModuleSymbols;

// What a symbol context knows of one registered module.
struct ModuleInfo {
    uint32_t base = 0;
    uint32_t size = 0;           // the extent it was registered with
    uint32_t imageSize = 0;      // SizeOfImage of the image file's headers
    uint32_t timeDateStamp = 0;  // from the image's file header
    std::string imageName;       // the name it was registered under (UTF-8)
    std::string loadedImageName; // full path of the image file opened
    std::string symbolFileName;  // full path of the symbol file, empty without one
};

struct SymbolInfo {
    std::string name;
    uint32_t address = 0;      // start of the symbol
    uint32_t displacement = 0; // from the start to the address asked for
};

struct LineInfo {
    std::string fileName;
    uint32_t lineNumber = 0;
    uint32_t address = 0;      // start of the line's code
    uint32_t displacement = 0; // from the start to the address asked for
};

// One symbol context: a search path and the modules registered in it, each
// at the base address the device loaded it at. It reads images through
// LLVM's COFF reader and their program databases through LLVM's native PDB
// reader (DWARF sections and the export table serve images without one).
class SymbolContext {
public:
    explicit SymbolContext(std::string searchPath);
    ~SymbolContext();
    SymbolContext(const SymbolContext&) = delete;
    SymbolContext& operator=(const SymbolContext&) = delete;

    const std::string& searchPath() const { return m_searchPath; }
    void setSearchPath(std::string searchPath) { m_searchPath = std::move(searchPath); }

    // Opens the image (a bare name is searched along the search path) and
    // registers it at base (0: the image's preferred base) over size bytes
    // (0: its SizeOfImage). Returns the base used, or 0 on failure, also when
    // a registered module already overlaps that range.
    uint32_t loadModule(const std::string& imageName, uint32_t base, uint32_t size);
    bool unloadModule(uint32_t base);

    std::optional<ModuleInfo> moduleInfo(uint32_t address) const;
    std::optional<SymbolInfo> symbolAt(uint32_t address) const;
    std::optional<LineInfo> lineAt(uint32_t address) const;

private:
    struct Module;
    const Module* moduleCovering(uint32_t address) const;

    std::string m_searchPath;
    std::vector<std::unique_ptr<Module>> m_modules;
};

// Symbol contexts by owner: several coexist in one process, one per handle.
namespace contexts {
// Opens a context for the handle; fails (nullptr) if it already has one.
SymbolContext* open(const void* handle, std::string searchPath);
SymbolContext* find(const void* handle);
bool close(const void* handle);
} // namespace contexts

} // namespace kinglet::symbols
