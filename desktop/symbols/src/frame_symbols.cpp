/*
 * Puts the result fields back to empty strings and zeros, line and displacement included.
 */
#include "kinglet/symbols/frame_symbols.h"

namespace kinglet::symbols {

void FrameSymbols::clearResults() {
    module.clear();
    sourceFile.clear();
    function.clear();
    reserved.clear();
    line = 0;
    displacement = 0;
    hasLine = 0;
}

} // namespace kinglet::symbols
