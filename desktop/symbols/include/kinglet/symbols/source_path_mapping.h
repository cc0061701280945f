// Source path mappings: a source file path recorded on the build machine,
// translated into a path on this PC by replacing a recorded prefix.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kinglet::symbols {

// Original path prefix -> mapped path, iterated in ascending order of the
// original path (case-sensitive code-unit order). The settings keep the same
// map type.
using SourcePathMappings = std::map<std::wstring, std::wstring>;

// The mapping (original, mapped) applies to a path that begins with original,
// compared without regard to case over the length of original; the candidate
// is then mapped followed by the rest of the path. No separator is added or
// removed.
std::optional<std::wstring> MappedSourcePath(const std::wstring& path, const std::wstring& original,
                                             const std::wstring& mapped);

// The path with the first applicable mapping replaced, or the path itself
// when none applies. The candidate is not checked.
std::wstring FirstMappedSourcePath(const std::wstring& path, const SourcePathMappings& mappings);

} // namespace kinglet::symbols
