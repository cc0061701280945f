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

inline constexpr char16_t kUnknownModule[] = u"Unknown Module";

// The file name of the device module that holds an address; none when the
// request failed.
using DeviceModuleNameQuery = std::function<std::optional<std::u16string>(uint32_t address)>;

struct AddressSplit {
    uint32_t base = 0;
    uint32_t offset = 0;
};

// The address split at 64 KB: the base with its low 16 bits cleared, the
// offset those bits.
AddressSplit SplitAt64K(uint32_t address);

// The dialog's texts, as the window shows them.
struct FindModuleModel {
    std::u16string addressText;
    std::vector<std::u16string> addressList; // the combo's list, newest first
    std::u16string baseText;
    std::u16string offsetText;
    std::u16string moduleName;
    bool manually = false; // "Manually": split by hand, "Locate..." and the name box enabled

    // Find. False when the text was empty (or only a "0x" prefix) and nothing
    // changed; true when the controls are to be refreshed.
    bool Find(const DeviceModuleNameQuery& moduleNameAt);
};

} // namespace kinglet::symbols
