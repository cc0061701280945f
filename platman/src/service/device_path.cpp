#include "service/device_path.h"

#include "wire/message.h"

#include <string_view>

namespace kinglet::platman {
namespace {

bool IsAllowedCharacter(char16_t c) {
    if (c < 0x20)
        return false;
    for (char16_t bad : std::u16string_view(u"/:*?\"<>|"))
        if (c == bad)
            return false;
    return true;
}

bool IsAllowedPart(std::u16string_view part) {
    if (part.empty() || part == u"." || part == u"..")
        return false;
    for (char16_t c : part)
        if (!IsAllowedCharacter(c))
            return false;
    return true;
}

} // namespace

bool IsConfinedDevicePath(const std::u16string& path) {
    if (path.size() < 2 || path.size() > wire::kMaxPathChars || path[0] != u'\\')
        return false;
    std::u16string_view rest(path);
    rest.remove_prefix(1);
    while (!rest.empty()) {
        size_t slash = rest.find(u'\\');
        if (!IsAllowedPart(rest.substr(0, slash)))
            return false;
        if (slash == std::u16string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
        if (rest.empty())
            return false; // trailing backslash: a folder, not a file
    }
    return true;
}

} // namespace kinglet::platman
