/*
 * Decides what a source pane must change to show a line, remembering the file shown last. Text is
 * converted and handed over only when the located file differs from that one; the highlight is
 * worked out on each successful call.
 */
#include "kinglet/symbols/source_pane_model.h"

namespace kinglet::symbols {

SourceShowing SourcePaneModel::Show(SourceFileCache& cache, const SourcePathMappings& mappings,
                                    const std::string& path, uint32_t line) {
    SourceShowing showing;
    const LocatedSource located = cache.Locate(path, mappings);
    if (!located.file) {
        // Forgetting makes the next file found count as new, so its text is sent again even if it
        // was the last one shown.
        Forget();
        return showing;
    }
    showing.found = true;
    if (located.file != m_shown) {
        m_shown = located.file;
        m_shownPath = located.path;
        m_shownText = SourcePaneText(located.file->Bytes());
        showing.reload = true;
        showing.text = m_shownText;
        showing.openedPath = located.path;
    }
    showing.highlight = HighlightForLine(m_shownText, line);
    return showing;
}

void SourcePaneModel::Forget() {
    m_shown = nullptr;
    m_shownPath.clear();
    m_shownText.clear();
}

} // namespace kinglet::symbols
