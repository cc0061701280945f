// What the loader does to an image mapped into device memory before its code
// can run where it was placed: base relocations for a base other than the
// preferred one, and import address table slots filled with the addresses of
// the functions the image imports.
#pragma once

#include "kinglet/emulator/memory/address_space.h"
#include "kinglet/emulator/profiles/pe_header_reader.h"

#include <functional>
#include <optional>
#include <string>

namespace kinglet::emulator {

// The address of a function another image exports, if that image is loaded.
using ImportResolver =
    std::function<std::optional<uint32_t>(const std::string& library, const std::string& name)>;

// The image's bytes lie at mappedAt; its code runs at runBase (the same
// address, or its slot-relative form).
void RelocateImage(AddressSpace& memory, uint32_t mappedAt, uint32_t runBase, const PeImage& image);
void BindImports(AddressSpace& memory, uint32_t mappedAt, const PeImage& image,
                 const ImportResolver& resolve);

} // namespace kinglet::emulator
