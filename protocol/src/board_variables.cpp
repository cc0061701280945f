/*
 * Reads and writes the serial number as NUL-padded 8-bit text in a fixed-width field of the board
 * variables record.
 */
#include "kinglet/protocol/device_records.h"

#include <algorithm>

namespace kinglet::protocol {

std::string_view SerialNumberOf(const BoardVariablesView& variables) {
    const auto field = variables.SerialNumber();
    const char* text = reinterpret_cast<const char*>(field.data());
    const auto* end = std::find(text, text + field.size(), '\0');
    return {text, static_cast<std::size_t>(end - text)};
}

void SetSerialNumber(BoardVariablesRef variables, std::string_view ansiText) {
    const uint32_t width = BoardVariablesLayout::SerialNumber.length;
    std::byte* field = variables.mutable_data() + BoardVariablesLayout::SerialNumber.offset;
    // Clearing the whole field first removes any longer earlier value, and keeping at most width -
    // 1 bytes leaves a closing NUL.
    std::fill(field, field + width, std::byte{0});
    const std::size_t kept = std::min<std::size_t>(ansiText.size(), width - 1);
    std::copy_n(reinterpret_cast<const std::byte*>(ansiText.data()), kept, field);
}

} // namespace kinglet::protocol
