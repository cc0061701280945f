/*
 * Keeps a registry in memory as a tree of keys, one root per RegistryRoot, with each key holding
 * its subkeys and a list of named values. Paths go through SplitRegistryPath; lookups walk the
 * tree with Descend, while CreateKey adds the keys it misses on the way. The RegistryReader
 * queries rest on FindKey, so a missing key gives an empty answer rather than an error.
 */
#include "kinglet/devtools/pc_registry.h"

#include <algorithm>

namespace kinglet::devtools {
namespace {

char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The enum's values serve as indexes into m_roots, so each RegistryRoot needs its place there.
size_t RootIndex(RegistryRoot root) {
    return static_cast<size_t>(root);
}

// The key below `key` at `path`, or nullptr; const or not as `key` is.
template <class Key> Key* Descend(Key& key, std::string_view path) {
    // An empty path has no parts and gives the starting key itself, so HasKey is true for a bare
    // root.
    Key* at = &key;
    for (std::string_view part : SplitRegistryPath(path)) {
        const auto found = at->subkeys.find(std::string(part));
        if (found == at->subkeys.end()) {
            return nullptr;
        }
        at = &found->second;
    }
    return at;
}

} // namespace

PcRegistryValue PcRegistryValue::String(std::string text) {
    return {kStringValue, std::move(text), {}};
}

// The bytes are stored lowest first: 0x01020304 becomes 04 03 02 01, the order that ValueText in
// pc_registry_text.cpp puts together again.
PcRegistryValue PcRegistryValue::Dword(uint32_t value) {
    return {kDwordValue,
            {},
            {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}};
}

PcRegistryValue PcRegistryValue::Bytes(uint32_t type, std::vector<uint8_t> data) {
    return {type, {}, std::move(data)};
}

// Names that differ only in ASCII case are neither less nor greater here, so evc and EVC count as
// one name; bytes outside a to z compare as they are.
bool RegistryNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldAscii(x) < FoldAscii(y); });
}

bool SameRegistryName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

const PcRegistryValue* PcRegistryKey::FindValue(std::string_view name) const {
    for (const auto& [valueName, value] : values) {
        if (SameRegistryName(valueName, name)) {
            return &value;
        }
    }
    return nullptr;
}

std::vector<std::string_view> SplitRegistryPath(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t slash = path.find('\\');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return parts;
}

PcRegistryKey& PcRegistry::CreateKey(RegistryRoot root, std::string_view path) {
    PcRegistryKey* key = &m_roots[RootIndex(root)];
    for (std::string_view part : SplitRegistryPath(path)) {
        // operator[] adds a missing key and returns an existing one with its contents, so creating
        // a key twice loses nothing.
        key = &key->subkeys[std::string(part)];
    }
    return *key;
}

const PcRegistryKey* PcRegistry::FindKey(RegistryRoot root, std::string_view path) const {
    return Descend(m_roots[RootIndex(root)], path);
}

void PcRegistry::SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                          PcRegistryValue value) {
    PcRegistryKey& key = CreateKey(root, path);
    for (auto& [valueName, existing] : key.values) {
        if (SameRegistryName(valueName, name)) {
            // Only the data is replaced; the value keeps its place in the list and the spelling it
            // was first given.
            existing = std::move(value);
            return;
        }
    }
    key.values.emplace_back(std::string(name), std::move(value));
}

bool PcRegistry::DeleteKey(RegistryRoot root, std::string_view path) {
    const auto parts = SplitRegistryPath(path);
    if (parts.empty()) {
        return false; // a root cannot be deleted
    }
    // The walk stops at the parent of the last part, because the erase must happen in the parent's
    // map; it takes the whole subtree with it.
    PcRegistryKey* parent = &m_roots[RootIndex(root)];
    for (size_t i = 0; i + 1 < parts.size() && parent != nullptr; ++i) {
        parent = Descend(*parent, parts[i]);
    }
    return parent != nullptr && parent->subkeys.erase(std::string(parts.back())) != 0;
}

bool PcRegistry::DeleteValue(RegistryRoot root, std::string_view path, std::string_view name) {
    PcRegistryKey* key = Descend(m_roots[RootIndex(root)], path);
    if (key == nullptr) {
        return false;
    }
    const auto erased = std::erase_if(
        key->values, [name](const auto& entry) { return SameRegistryName(entry.first, name); });
    return erased != 0;
}

const PcRegistryKey& PcRegistry::Root(RegistryRoot root) const {
    return m_roots[RootIndex(root)];
}

bool PcRegistry::HasKey(RegistryRoot root, std::string_view path) const {
    return FindKey(root, path) != nullptr;
}

std::vector<std::string> PcRegistry::SubkeyNames(RegistryRoot root, std::string_view path) const {
    std::vector<std::string> names;
    if (const PcRegistryKey* key = FindKey(root, path)) {
        for (const auto& [name, subkey] : key->subkeys) {
            names.push_back(name);
        }
    }
    return names;
}

std::optional<std::string> PcRegistry::StringValue(RegistryRoot root, std::string_view path,
                                                   std::string_view name) const {
    const PcRegistryKey* key = FindKey(root, path);
    const PcRegistryValue* value = key ? key->FindValue(name) : nullptr;
    // Only plain strings count, as PcRegistryValue::String is the one maker here that fills the
    // text; an expandable string held as bytes gives nullopt.
    if (value == nullptr || value->type != kStringValue) {
        return std::nullopt;
    }
    return value->text;
}

} // namespace kinglet::devtools
