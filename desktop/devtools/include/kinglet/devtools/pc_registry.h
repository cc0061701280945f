// The PC registry's stand-in on Linux: keys and values under the registry's
// roots and key paths, held in memory. It is kept in the PC registry file
// (pc_registry_file.h) and filled from registry text (pc_registry_text.h).
#pragma once

#include "kinglet/devtools/registry_reader.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kinglet::devtools {

// A string value (type 1) keeps its text; every other type its bytes, as the
// registry stores them (a DWORD as four little-endian bytes).
struct PcRegistryValue {
    uint32_t type = kStringValue;
    std::string text;
    std::vector<uint8_t> data;

    static PcRegistryValue String(std::string text);
    static PcRegistryValue Dword(uint32_t value);
    static PcRegistryValue Bytes(uint32_t type, std::vector<uint8_t> data);
    bool operator==(const PcRegistryValue&) const = default;
};

// Orders names as the registry does: ASCII letters without regard to case.
struct RegistryNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
bool SameRegistryName(std::string_view a, std::string_view b);

struct PcRegistryKey {
    // Values in the order they were first set (the unnamed value has the empty name).
    std::vector<std::pair<std::string, PcRegistryValue>> values;
    // Subkeys in enumeration order; a name keeps the spelling it was created with.
    std::map<std::string, PcRegistryKey, RegistryNameLess> subkeys;

    const PcRegistryValue* FindValue(std::string_view name) const;
    bool operator==(const PcRegistryKey&) const = default;
};

class PcRegistry final : public RegistryReader {
public:
    // The key root\path, created with its parents when missing. An empty path
    // is the root itself.
    PcRegistryKey& CreateKey(RegistryRoot root, std::string_view path);
    const PcRegistryKey* FindKey(RegistryRoot root, std::string_view path) const;
    void SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                  PcRegistryValue value);
    // False when there was nothing to delete.
    bool DeleteKey(RegistryRoot root, std::string_view path);
    bool DeleteValue(RegistryRoot root, std::string_view path, std::string_view name);

    const PcRegistryKey& Root(RegistryRoot root) const;

    bool HasKey(RegistryRoot root, std::string_view path) const override;
    std::vector<std::string> SubkeyNames(RegistryRoot root, std::string_view path) const override;
    std::optional<std::string> StringValue(RegistryRoot root, std::string_view path,
                                           std::string_view name) const override;

    bool operator==(const PcRegistry& other) const { return m_roots == other.m_roots; }

private:
    std::array<PcRegistryKey, 5> m_roots;
};

// The components of a backslash path; empty components are dropped.
std::vector<std::string_view> SplitRegistryPath(std::string_view path);

} // namespace kinglet::devtools
