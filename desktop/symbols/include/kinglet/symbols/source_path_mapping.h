// Source path mappings: a source file path recorded on the build machine,
// translated into a path on this PC by replacing a recorded prefix.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kinglet::symbols {

// Original path prefix -> mapped path (UTF-8), iterated in ascending order
// of the original path (case-sensitive byte order). The settings keep the
// same map type.
using SourcePathMappings = std::map<std::string, std::string>;

// The mapping (original, mapped) applies to a path that begins with original,
// compared without regard to case (ASCII and Latin-1 letters) over the length
// of original; the candidate is then mapped followed by the rest of the path.
// No separator is added or removed.
std::optional<std::string> MappedSourcePath(const std::string& path, const std::string& original,
                                            const std::string& mapped);

// The path with the first applicable mapping replaced, or the path itself
// when none applies. The candidate is not checked.
std::string FirstMappedSourcePath(const std::string& path, const SourcePathMappings& mappings);

} // namespace kinglet::symbols
