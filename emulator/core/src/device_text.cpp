/*
 * Measures, views and copies null-terminated UTF-16 text, accepting null pointers.
 */
#include "kinglet/emulator/core/device_text.h"

#include <algorithm>

namespace kinglet::device {

size_t textLength(const char16_t* text) {
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// The view does not own the text, which must outlive it.
std::u16string_view textView(const char16_t* text) {
    return {text ? text : u"", textLength(text)};
}

size_t copyText(std::u16string_view text, char16_t* buffer, size_t capacity) {
    if (!buffer || capacity == 0)
        return 0;
    // Leaves room for the terminator: capacity 4 takes at most 3 units.
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

} // namespace kinglet::device
