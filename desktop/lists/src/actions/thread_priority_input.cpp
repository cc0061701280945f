/*
 * Parses a typed thread priority from 1 to 255. Blanks at both ends and one sign are removed, then
 * digits are read up to the first other character, so 12abc gives 12.
 */
#include <kinglet/lists/actions/thread_priority_input.h>

namespace kinglet::lists::actions {
namespace {

bool IsBlank(char16_t unit) {
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

} // namespace

std::optional<uint32_t> ParseThreadPriority(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    // Past 255 the value is refused whatever follows, so stop counting there.
    uint32_t value = 0;
    for (char16_t unit : text) {
        if (unit < u'0' || unit > u'9') {
            break;
        }
        // Before this step value is at most 255, so the result is at most 2559 and can't overflow.
        value = value * 10 + static_cast<uint32_t>(unit - u'0');
        if (value > 255) {
            return std::nullopt;
        }
    }
    // Without digits value is still 0 and is refused here, as is a minus sign, even in -0.
    if (negative || value < 1) {
        return std::nullopt;
    }
    return value;
}

} // namespace kinglet::lists::actions
