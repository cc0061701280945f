#include "kinglet/symbols/source_path_mapping.h"

#include <cwctype>

namespace kinglet::symbols {

std::optional<std::wstring> MappedSourcePath(const std::wstring& path, const std::wstring& original,
                                             const std::wstring& mapped) {
    if (path.size() < original.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (std::towlower(path[i]) != std::towlower(original[i])) {
            return std::nullopt;
        }
    }
    return mapped + path.substr(original.size());
}

std::wstring FirstMappedSourcePath(const std::wstring& path, const SourcePathMappings& mappings) {
    for (const auto& [original, mapped] : mappings) {
        if (auto candidate = MappedSourcePath(path, original, mapped)) {
            return *candidate;
        }
    }
    return path;
}

} // namespace kinglet::symbols
