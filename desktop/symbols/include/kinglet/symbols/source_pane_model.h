// The call stack window's source pane: which cached file it shows, and what
// the pane must do to show a recorded source file with a line in red.
#pragma once

#include "kinglet/symbols/source_file_cache.h"
#include "kinglet/symbols/source_highlight.h"

#include <cstdint>
#include <string>

namespace kinglet::symbols {

struct SourceShowing {
    bool found = false;
    // The pane's text is to be replaced by `text`, and the source path label
    // by `openedPath` (another file than the one shown was found).
    bool reload = false;
    std::u16string text;
    std::string openedPath;  // UTF-8
    LineHighlight highlight; // the range to colour red, and the scroll
};

class SourcePaneModel {
public:
    // Locates the file recorded as `path` through the cache and the mappings.
    // Not found: the pane is to be emptied and nothing is shown. Found: the
    // file becomes the one shown; its text is handed over only when it is not
    // the one already shown, so earlier red lines of that file stay red.
    SourceShowing Show(SourceFileCache& cache, const SourcePathMappings& mappings,
                       const std::string& path, uint32_t line);
    void Forget();

    const std::string& ShownPath() const { return m_shownPath; }
    // The text of the file shown, which the highlights count in.
    const std::u16string& ShownText() const { return m_shownText; }
    bool IsShowing() const { return m_shown != nullptr; }

private:
    const MappedSourceFile* m_shown = nullptr;
    std::string m_shownPath;
    std::u16string m_shownText;
};

} // namespace kinglet::symbols
