#pragma once

#include "module_symbols.h"

#include <memory>

namespace kinglet::symbols {

// Symbols from the image's own DWARF sections (function names, lines).
std::unique_ptr<ModuleSymbols> openDwarfSymbols(std::shared_ptr<const PeImage> image);

// Symbols from the image's export table only: the nearest export at or
// below an address, no lines.
std::unique_ptr<ModuleSymbols> openExportSymbols(const PeImage& image);

} // namespace kinglet::symbols
