// The hex editor's clipboard forms: the bytes themselves under the registered
// format "BinaryData", and a text that depends on the area copied from
// (hexadecimal pairs, or the characters as the character column shows them).
#pragma once

#include "kinglet/tools/hex_edit_model.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::tools {

inline constexpr std::string_view kBinaryClipboardFormat = "BinaryData";

// "41 42 0A" in the hexadecimal areas, "AB." in the others.
std::string ClipboardTextOf(std::span<const uint8_t> bytes, HexArea area);

// The bytes a pasted text stands for: in the hexadecimal areas pairs of hex
// digits (either case, blanks and line breaks between them ignored), nothing
// for any other text; elsewhere each character's low 8 bits. UTF-8 text.
std::optional<std::vector<uint8_t>> BytesOfClipboardText(std::string_view text, HexArea area);

} // namespace kinglet::tools
