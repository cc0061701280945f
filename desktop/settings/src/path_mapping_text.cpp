#include "kinglet/settings/path_mapping_text.h"

#include <cwctype>

namespace kinglet::shell {
namespace {

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && std::iswspace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::wstring FormatPathMappings(const PathMappings& mappings) {
    std::wstring text;
    for (const auto& [key, value] : mappings) {
        text += key;
        text += L',';
        text += value;
        text += L';';
    }
    return text;
}

void ParsePathMappings(std::wstring_view text, PathMappings& mappings) {
    size_t p = 0;
    while (p < text.size()) {
        const size_t s = text.find(L';', p);
        if (s == std::wstring_view::npos)
            break;
        const size_t c = text.find(L',', p);
        if (c != std::wstring_view::npos && c < s) {
            const std::wstring_view key = Trim(text.substr(p, c - p));
            const std::wstring_view value = Trim(text.substr(c + 1, s - c - 1));
            if (!key.empty())
                mappings[std::wstring(key)] = std::wstring(value);
        }
        p = s + 1;
    }
}

} // namespace kinglet::shell
