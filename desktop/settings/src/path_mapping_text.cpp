/*
 * Writes a map of path pairs as one string and merges such a string back into a map. Nothing is
 * escaped, so a pair survives the round trip only if its key has no ',' or ';' and its value no
 * ';'.
 */
#include "kinglet/settings/path_mapping_text.h"

namespace kinglet::shell {
namespace {

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string FormatPathMappings(const PathMappings& mappings) {
    std::string text;
    for (const auto& [key, value] : mappings) {
        text += key;
        text += ',';
        text += value;
        text += ';';
    }
    return text;
}

void ParsePathMappings(std::string_view text, PathMappings& mappings) {
    size_t p = 0;
    while (p < text.size()) {
        const size_t s = text.find(';', p);
        if (s == std::string_view::npos)
            break;
        // The comma found may belong to a later entry: in "x;k,v;" it is at 3, past the semicolon
        // at 1, so "x" is skipped.
        const size_t c = text.find(',', p);
        if (c != std::string_view::npos && c < s) {
            const std::string_view key = Trim(text.substr(p, c - p));
            const std::string_view value = Trim(text.substr(c + 1, s - c - 1));
            // Only the key must be non-empty; "k,;" stores an empty value.
            if (!key.empty())
                mappings[std::string(key)] = std::string(value);
        }
        p = s + 1;
    }
}

} // namespace kinglet::shell
