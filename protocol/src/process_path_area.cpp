#include "kinglet/protocol/process_path_area.h"

#include <algorithm>
#include <array>

namespace kinglet::protocol {

namespace {

// Appends the command line pieces at units[pos...]; returns the position of
// the closing NUL. The last unit is kept for that NUL.
std::size_t AppendCommandLine(std::span<char16_t, kPathAreaUnits> units, std::size_t pos,
                              std::u16string_view commandLine) {
    const std::size_t lastFree = kPathAreaUnits - 2; // last unit before the closing NUL
    std::size_t start = 0;
    while (start < commandLine.size() && pos <= lastFree) {
        const std::size_t end = std::min(commandLine.find(u'\0', start), commandLine.size());
        if (end == start) {
            break; // the empty piece that ends the list
        }
        const std::size_t room = lastFree - pos; // units left for characters before the space
        const std::size_t kept = std::min(end - start, room);
        std::copy_n(commandLine.begin() + start, kept, units.begin() + pos);
        pos += kept;
        units[pos++] = u' ';
        start = end + 1;
    }
    return pos;
}

} // namespace

void PackProcessPathArea(ProcessRef record, std::u16string_view path,
                         std::u16string_view commandLine) {
    std::array<char16_t, kPathAreaUnits> units{};
    const std::size_t pathLength = std::min<std::size_t>(path.size(), kPathAreaUnits - 1);
    std::copy_n(path.begin(), pathLength, units.begin());
    // units[pathLength] is the path's NUL. With no command line the next unit
    // is the second NUL, and the array is zero already.
    if (pathLength + 1 < kPathAreaUnits && !commandLine.empty()) {
        const std::size_t nul = AppendCommandLine(units, pathLength + 1, commandLine);
        units[nul] = u'\0';
    }
    std::byte* area = record.mutable_data() + ProcessLayout::PathArea.offset;
    for (std::size_t i = 0; i < units.size(); ++i) {
        StoreLE(area + 2 * i, units[i]);
    }
}

ProcessPathArea ReadProcessPathArea(const ProcessView& record) {
    const std::byte* area = record.data() + ProcessLayout::PathArea.offset;
    const WireText path = WireText::Within(area, kPathAreaUnits);
    if (path.size() + 1 >= kPathAreaUnits) {
        return {path, {}};
    }
    const std::size_t rest = path.size() + 1;
    return {path, WireText::Within(area + 2 * rest, kPathAreaUnits - rest)};
}

} // namespace kinglet::protocol
