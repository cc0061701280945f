#pragma once
// The registry's text form, as profiles ship it and as a flush saves it: the
// export layout of the device ("[path]" section lines, then `"name" = value`
// lines with "dword:", "hex:", "hex(n):", "multi_sz:" or a quoted string, byte
// lists continued with a trailing backslash). Unlike the agent's import, this
// reader keeps every value type as written, reads continued byte lists whole
// and reads the unnamed value ("@ = "), so a saved hive comes back unchanged.

#include "kinglet/emulator/services/registry/registry_hive.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::emulator {

struct RegistryTextError {
    size_t line = 0; // 1-based
    std::string message;
};

// Reads text (UTF-8) into the hive, creating keys and setting values. Lines it
// cannot read are reported and skipped; the rest is still loaded.
std::vector<RegistryTextError> loadRegistryText(RegistryHive& hive, std::string_view text);

// Writes every key of every root, parents before children.
std::string saveRegistryText(const RegistryHive& hive);

// One value's text after the name part (no line end), in the export layout.
std::u16string formatRegistryValue(const RegistryValue& value);

} // namespace kinglet::emulator
