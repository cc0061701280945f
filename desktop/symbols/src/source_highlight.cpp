#include "kinglet/symbols/source_highlight.h"

#include "kinglet/symbols/text_encoding.h"

namespace kinglet::symbols {

std::wstring SourcePaneText(std::string_view bytes) {
    std::wstring text = toWide(bytes);
    std::wstring lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            continue;
        }
        lines += text[i];
    }
    return lines;
}

LineHighlight HighlightForLine(std::wstring_view text, uint32_t line) {
    LineHighlight highlight;
    const uint32_t index = line == 0 ? 0 : line - 1;
    highlight.firstVisibleLine = index > kLinesAboveHighlight ? index - kLinesAboveHighlight : 0;
    std::size_t start = 0;
    for (uint32_t skipped = 0; skipped < index; ++skipped) {
        const std::size_t lineEnd = text.find(L'\n', start);
        if (lineEnd == std::wstring_view::npos) {
            highlight.start = highlight.end = text.size();
            return highlight;
        }
        start = lineEnd + 1;
    }
    const std::size_t lineEnd = text.find(L'\n', start);
    highlight.start = start;
    highlight.end = lineEnd == std::wstring_view::npos ? text.size() : lineEnd;
    return highlight;
}

} // namespace kinglet::symbols
