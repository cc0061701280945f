// The "Path Mapping" setting: build-machine source prefixes mapped to local
// folders, kept as the text "key,value;key,value;" (UTF-8 paths).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kinglet::shell {

// Ordered and case-sensitive, as the source lookups compare them.
using PathMappings = std::map<std::string, std::string>;

// Every mapping as key, comma, value, semicolon, in ascending key order.
std::string FormatPathMappings(const PathMappings& mappings);

// Merges the entries of the text into the map: each "key,value;" with blanks
// trimmed around both; entries with an empty key or no comma before their
// semicolon are skipped, text after the last semicolon is ignored, and a later
// entry for the same key wins.
void ParsePathMappings(std::string_view text, PathMappings& mappings);

} // namespace kinglet::shell
