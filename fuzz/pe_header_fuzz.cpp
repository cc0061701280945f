// The emulator's PE header reader: the images the loader maps. Anything wrong
// must come out as std::runtime_error naming the file.
#include "kinglet/emulator/profiles/pe_header_reader.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kinglet::fuzz::ScratchFile file("image.dll");
    file.Write(data, size);
    try {
        const kinglet::emulator::PeImage image = kinglet::emulator::readPeImage(file.path());
        // What the loader does next with the facts: map each section from
        // its raw bytes. A section the reader let through must lie inside them.
        for (const auto& section : image.sections) {
            const uint64_t end = uint64_t{section.rawOffset} + section.rawSize;
            if (section.rawSize != 0 && end > image.bytes.size())
                __builtin_trap();
            (void)section.protection();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
