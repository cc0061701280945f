#pragma once

#include <cstdint>
#include <string>

namespace kinglet::symbols {

// What one code address resolved to, its texts in UTF-8. The caller sets
// `address` and clears the rest; resolving fills only what it found.
struct FrameSymbols {
    std::string module;     // image name as registered (or the device's file name)
    std::string sourceFile; // source file path as the program database records it
    std::string function;   // symbol name
    std::string reserved;   // cleared with the others, never filled or read
    uint32_t line = 0;      // 1-based
    uint32_t address = 0;
    uint32_t displacement = 0; // from the symbol, or from the line when one was found
    uint32_t hasLine = 0;

    // Clears everything but the address.
    void clearResults();
};

} // namespace kinglet::symbols
