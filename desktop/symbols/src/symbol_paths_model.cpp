/*
 * Holds the editable texts of the symbol and source path boxes and the mapping rows, filled on
 * construction, with the rows written back to the mappings by StoreMappings.
 */
#include "kinglet/symbols/symbol_paths_model.h"

#include "kinglet/symbols/address_text.h"

namespace kinglet::symbols {

SymbolPathsModel::SymbolPathsModel(std::string symbolPathText, std::string sourcePathText,
                                   const SourcePathMappings& mappings)
    : symbolPath(std::move(symbolPathText)), sourcePath(std::move(sourcePathText)) {
    for (const auto& [original, mapped] : mappings) {
        rows.push_back({original, mapped});
    }
}

SymbolPathsModel::PathBox SymbolPathsModel::AppendFolder(const std::string& folder) {
    std::string& box = m_lastFocused == PathBox::Symbol ? symbolPath : sourcePath;
    // A box with "/a " plus the folder "/b" becomes "/a;/b", while an empty box takes the folder
    // without a leading separator.
    std::string text = TrimBlanks(box);
    if (!text.empty() && text.back() != ';') {
        text += ';';
    }
    box = text + folder;
    return m_lastFocused;
}

void SymbolPathsModel::StoreMappings(SourcePathMappings& mappings) const {
    // Rows are merged into the map: for a repeated original the last row wins, and an entry
    // without a row stays.
    for (const MappingRow& row : rows) {
        std::string original = TrimBlanks(row.original);
        std::string mapped = TrimBlanks(row.mapped);
        if (original.empty() || mapped.empty()) {
            continue;
        }
        mappings[std::move(original)] = std::move(mapped);
    }
}

} // namespace kinglet::symbols
