// The "Path Mapping" setting: build-machine source prefixes mapped to local
// folders, kept as the text "key,value;key,value;".
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kinglet::shell {

// Ordered and case-sensitive, as the source lookups compare them.
using PathMappings = std::map<std::wstring, std::wstring>;

// Every mapping as key, comma, value, semicolon, in ascending key order.
std::wstring FormatPathMappings(const PathMappings& mappings);

// Merges the entries of the text into the map: each "key,value;" with blanks
// trimmed around both; entries with an empty key or no comma before their
// semicolon are skipped, text after the last semicolon is ignored, and a later
// entry for the same key wins.
void ParsePathMappings(std::wstring_view text, PathMappings& mappings);

} // namespace kinglet::shell
