#include "kinglet/symbols/source_path_mapping.h"

#include "kinglet/protocol/text.h"

namespace kinglet::symbols {

std::optional<std::string> MappedSourcePath(const std::string& path, const std::string& original,
                                            const std::string& mapped) {
    // Compared by characters: case folding keeps each character's length
    // in UTF-16 units, so the prefix ends at the same place in both.
    const std::u16string path16 = protocol::Utf8ToUtf16(path);
    const std::u16string original16 = protocol::Utf8ToUtf16(original);
    if (!protocol::StartsWithDeviceName(path16, original16)) {
        return std::nullopt;
    }
    return mapped + protocol::Utf16ToUtf8(std::u16string_view(path16).substr(original16.size()));
}

std::string FirstMappedSourcePath(const std::string& path, const SourcePathMappings& mappings) {
    for (const auto& [original, mapped] : mappings) {
        if (auto candidate = MappedSourcePath(path, original, mapped)) {
            return *candidate;
        }
    }
    return path;
}

} // namespace kinglet::symbols
