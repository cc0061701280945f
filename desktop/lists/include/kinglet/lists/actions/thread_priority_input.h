#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The thread priority typed into the "Input Text" dialog.
namespace kinglet::lists::actions {

inline constexpr std::string_view kPriorityDialogTitle = "Input Thread Priority Dialog";
inline constexpr std::string_view kPriorityDialogLabel = "Input new priority:";

// White space trimmed at both ends, then read as the C library's text to
// integer conversion reads it (optional sign, leading digits; no digits is 0).
// The priority when that value is 1 to 255; none otherwise.
std::optional<uint32_t> ParseThreadPriority(std::u16string_view text);

} // namespace kinglet::lists::actions
