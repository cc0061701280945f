// A source file shown in a text pane with one line highlighted: the pane's
// text and where the line lies in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kinglet::symbols {

// The file's bytes as the pane shows them: UTF-8 text (malformed sequences
// become U+FFFD), line ends as single line feeds.
std::u16string SourcePaneText(std::string_view bytes);

// Lines before the highlighted one that stay visible above it.
inline constexpr uint32_t kLinesAboveHighlight = 4;

struct LineHighlight {
    // Range of the line in the pane's text (UTF-16 units), without its line end;
    // empty (start == end) when the file has fewer lines.
    std::size_t start = 0;
    std::size_t end = 0;
    // 0-based line shown at the top: line - 5, never less than 0, so the
    // highlighted line is the fifth visible one or sits at its own place
    // among the first lines.
    uint32_t firstVisibleLine = 0;
};

// Where 1-based line `line` lies in the pane's text.
LineHighlight HighlightForLine(std::u16string_view text, uint32_t line);

} // namespace kinglet::symbols
