/*
 * Turns a source file's bytes into display text and finds where a given line lies in it. Highlight
 * offsets count UTF-16 units of the converted text, so they must not be applied to the raw bytes.
 */
#include "kinglet/symbols/source_highlight.h"

#include "kinglet/protocol/text.h"

namespace kinglet::symbols {

std::u16string SourcePaneText(std::string_view bytes) {
    std::string lines;
    lines.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR stays.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        lines += bytes[i];
    }
    return protocol::Utf8ToUtf16(lines);
}

LineHighlight HighlightForLine(std::u16string_view text, uint32_t line) {
    LineHighlight highlight;
    // Lines count from 1, and 0 is treated as the first line.
    const uint32_t index = line == 0 ? 0 : line - 1;
    highlight.firstVisibleLine = index > kLinesAboveHighlight ? index - kLinesAboveHighlight : 0;
    std::size_t start = 0;
    for (uint32_t skipped = 0; skipped < index; ++skipped) {
        const std::size_t lineEnd = text.find(u'\n', start);
        if (lineEnd == std::u16string_view::npos) {
            // A line past the end gives an empty range at the end of the text.
            highlight.start = highlight.end = text.size();
            return highlight;
        }
        start = lineEnd + 1;
    }
    const std::size_t lineEnd = text.find(u'\n', start);
    highlight.start = start;
    highlight.end = lineEnd == std::u16string_view::npos ? text.size() : lineEnd;
    return highlight;
}

} // namespace kinglet::symbols
