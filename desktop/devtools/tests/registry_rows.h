// Registries for tests, written as tables of rows.
#pragma once

#include "kinglet/devtools/pc_registry.h"

#include <optional>
#include <string>
#include <vector>

namespace kinglet::devtools::testing {

// A key, and a value in it when `name` is set: a string value, or a DWORD
// when `dword` is set.
struct Row {
    RegistryRoot root;
    std::string key;
    std::optional<std::string> name = std::nullopt;
    std::string text = {};
    std::optional<uint32_t> dword = std::nullopt;
};

inline PcRegistry RegistryOf(const std::vector<Row>& rows) {
    PcRegistry registry;
    for (const Row& row : rows) {
        registry.CreateKey(row.root, row.key);
        if (row.name) {
            registry.SetValue(row.root, row.key, *row.name,
                              row.dword ? PcRegistryValue::Dword(*row.dword)
                                        : PcRegistryValue::String(row.text));
        }
    }
    return registry;
}

} // namespace kinglet::devtools::testing
