// What discovery reads of the PC's registry: keys by root and backslash path,
// their subkeys and their string values. The program reads the PC registry
// file through it; tests hand discovery tables of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::devtools {

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// Value types by their registry numbers; only string values count for discovery.
inline constexpr uint32_t kStringValue = 1;
inline constexpr uint32_t kExpandStringValue = 2;
inline constexpr uint32_t kBinaryValue = 3;
inline constexpr uint32_t kDwordValue = 4;
inline constexpr uint32_t kMultiStringValue = 7;

class RegistryReader {
public:
    virtual ~RegistryReader() = default;
    // True when root\path exists. Paths are backslash-separated; names are
    // compared without regard to ASCII case, as the registry does.
    virtual bool HasKey(RegistryRoot root, std::string_view path) const = 0;
    // The names of the key's subkeys in the registry's enumeration order
    // (case-insensitive name order); empty when the key does not exist.
    virtual std::vector<std::string> SubkeyNames(RegistryRoot root,
                                                 std::string_view path) const = 0;
    // The text of a string value (UTF-8); nullopt when the key or the value is
    // missing or the value is of another type.
    virtual std::optional<std::string> StringValue(RegistryRoot root, std::string_view path,
                                                   std::string_view name) const = 0;
};

} // namespace kinglet::devtools
