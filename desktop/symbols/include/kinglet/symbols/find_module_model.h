// The find-module dialog's values and its Find action: the device module
// that holds a typed address, or (typed by hand) the address split into a
// 64 KB-aligned base and the offset from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::symbols {

inline constexpr wchar_t kUnknownModule[] = L"Unknown Module";

// The file name of the device module that holds an address; none when the
// request failed.
using DeviceModuleNameQuery = std::function<std::optional<std::wstring>(uint32_t address)>;

struct AddressSplit {
    uint32_t base = 0;
    uint32_t offset = 0;
};

// The address split at 64 KB: the base with its low 16 bits cleared, the
// offset those bits.
AddressSplit SplitAt64K(uint32_t address);

struct FindModuleModel {
    std::wstring addressText;
    std::vector<std::wstring> addressList; // the combo's list, newest first
    std::wstring baseText;
    std::wstring offsetText;
    std::wstring moduleName;
    bool manually = false; // "Manually": split by hand, "Locate..." and the name box enabled

    // Find. False when the text was empty (or only a "0x" prefix) and nothing
    // changed; true when the controls are to be refreshed.
    bool Find(const DeviceModuleNameQuery& moduleNameAt);
};

} // namespace kinglet::symbols
