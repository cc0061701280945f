// The registry import: 8-bit registry text (the device's ANSI code page) read
// line by line into keys and values. The parser only decides; the target does
// the registry work, so the rules can be checked without a registry.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kinglet::agent {

class RegistryImportTarget {
public:
    virtual ~RegistryImportTarget() = default;
    // Opens root\path, or creates it when it does not open, as the current key.
    // False when neither works (there is then no current key).
    virtual bool OpenOrCreateKey(uint32_t root, std::u16string_view path) = 0;
    // Closes the current key.
    virtual void CloseKey() = 0;
    virtual void SetValue(std::u16string_view name, uint32_t type,
                          std::span<const uint8_t> data) = 0;
};

// Longest line, in UTF-16 units after conversion, that the import reads; longer
// lines are skipped.
inline constexpr std::size_t kImportLineUnits = 2048;

// The largest import text the agent takes (it is read into memory whole).
inline constexpr uint32_t kMaxImportText = 16u << 20;

// Reads the text up to its end or its first NUL byte. Lines end at CR or LF;
// a ";" starts a comment (also inside quotes); malformed lines are skipped;
// the unnamed value ("@ = ") is not imported; every binary form is stored as
// type 3. The current key is closed at the end.
void ImportRegistryText(std::string_view text, RegistryImportTarget& target);

} // namespace kinglet::agent
