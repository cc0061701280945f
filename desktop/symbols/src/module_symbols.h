#pragma once

#include "kinglet/symbols/symbol_context.h"
#include "pe_image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kinglet::symbols {

// The symbols of one image, asked by address relative to the image's start
// (RVA); results carry RVAs too.
class ModuleSymbols {
public:
    virtual ~ModuleSymbols() = default;
    virtual std::optional<SymbolInfo> symbolAt(uint32_t rva) const = 0;
    virtual std::optional<LineInfo> lineAt(uint32_t rva) const = 0;
    // The file the symbols came from; empty when they came from the image.
    virtual std::string fileName() const = 0;
};

// Picks the best source for an image: the program database the image names
// (found beside the image or along the search path, and only if its
// signature matches), else the image's DWARF sections, else its export
// table. Never null: an image without any of them has no symbols.
std::unique_ptr<ModuleSymbols> loadModuleSymbols(std::shared_ptr<const PeImage> image,
                                                 const std::string& imagePath,
                                                 const std::string& searchPath);

} // namespace kinglet::symbols
