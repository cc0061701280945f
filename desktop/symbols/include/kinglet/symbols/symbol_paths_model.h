// The symbol and source paths dialog: the two path texts, the rows of the
// mapping list, and which path box Browse appends to.
#pragma once

#include "kinglet/symbols/source_path_mapping.h"

#include <string>
#include <vector>

namespace kinglet::symbols {

// Paths and path lists are UTF-8.
struct MappingRow {
    std::string original;
    std::string mapped;
};

class SymbolPathsModel {
public:
    enum class PathBox { Symbol, Source };

    // The dialog opens on copies of the two paths and one row per mapping in
    // map order; the symbol path box has the focus.
    SymbolPathsModel(std::string symbolPath, std::string sourcePath,
                     const SourcePathMappings& mappings);

    std::string symbolPath;
    std::string sourcePath;
    std::vector<MappingRow> rows;

    void FocusPathBox(PathBox box) { m_lastFocused = box; }
    PathBox LastFocusedPathBox() const { return m_lastFocused; }
    // Browse: the folder appended to the last focused box's trimmed text,
    // with one ";" between them. Returns the box changed.
    PathBox AppendFolder(const std::string& folder);

    // OK: every row with both paths (each trimmed) is stored as the mapping
    // of its original path, a later row winning; nothing else is removed.
    void StoreMappings(SourcePathMappings& mappings) const;

private:
    PathBox m_lastFocused = PathBox::Symbol;
};

} // namespace kinglet::symbols
