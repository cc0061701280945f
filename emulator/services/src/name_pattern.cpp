/*
 * Matches device names against patterns with '*' and '?', comparing characters after folding.
 */
#include "kinglet/emulator/services/name_pattern.h"

#include "kinglet/protocol/text.h"

namespace kinglet::emulator {

bool matchesWildcard(std::u16string_view pattern, std::u16string_view name) {
    // Also accepts names without a dot, which the general matching would refuse.
    if (pattern == u"*.*")
        return true;
    // Iterative match with one backtrack point for the last '*'.
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || protocol::FoldDeviceName(pattern[p]) ==
                                                             protocol::FoldDeviceName(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            // Lets the last '*' swallow one more character and retries: "a*bc" on "abbc" fails at
            // the second b, then matches from there.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "ab*" accepts "ab".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace kinglet::emulator
