/*
 * Takes device paths apart and joins them as plain text, without touching files. Backslash and
 * slash both count as separators, and a path is absolute when it starts with one.
 */
#include "kinglet/emulator/core/device_paths.h"

namespace kinglet::device {

bool isAbsoluteDevicePath(std::u16string_view path) {
    return !path.empty() && (path[0] == u'\\' || path[0] == u'/');
}

std::u16string deviceFolderOf(std::u16string_view path) {
    const size_t cut = path.find_last_of(u"\\/");
    // A bare name and a file in the root both give the root: \a.exe becomes \.
    if (cut == std::u16string_view::npos || cut == 0)
        return u"\\";
    return std::u16string(path.substr(0, cut));
}

// The result is a view into the argument and must not outlive that text.
std::u16string_view deviceFileNameOf(std::u16string_view path) {
    const size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

std::u16string joinDevicePath(std::u16string_view folder, std::u16string_view name) {
    std::u16string out(folder);
    if (out.empty() || (out.back() != u'\\' && out.back() != u'/'))
        out += u'\\';
    out += name;
    return out;
}

bool isPlainDevicePath(std::u16string_view path) {
    if (!isAbsoluteDevicePath(path))
        return false;
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find_first_of(u"\\/", at);
        if (end == std::u16string_view::npos)
            end = path.size();
        const std::u16string_view component = path.substr(at, end - at);
        // \windows\..\a.dll is refused here, while empty components pass.
        if (component == u"." || component == u"..")
            return false;
        at = end + 1;
    }
    return true;
}

} // namespace kinglet::device
