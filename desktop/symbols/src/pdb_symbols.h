#pragma once

#include "module_symbols.h"

#include <memory>
#include <string>

namespace kinglet::symbols {

// Symbols from a program database, read with LLVM's native PDB reader.
// Null when the file does not open as a PDB or belongs to another build of
// the image (its GUID differs from the image's debug directory).
std::unique_ptr<ModuleSymbols> openPdbSymbols(const std::string& pdbPath,
                                              const PeImage::PdbReference& expected,
                                              bool undecorateX86Names);

} // namespace kinglet::symbols
