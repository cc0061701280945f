// The text of a Windows profile file held as lines, so that a write changes
// one value and keeps every other line (other sections, comments) as it was.
// Section and key names match without regard to ASCII letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::shell {

class ProfileText {
public:
    static ProfileText Parse(std::string_view text);
    std::string Serialize() const;

    // The value text with blanks trimmed at both ends, or nothing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Replaces the key's line, or adds it at the end of its section (which is
    // created at the end of the text when missing).
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // Names and values that would break the line structure (line breaks, a
    // name with '=' or brackets) cannot be stored.
    static bool IsStorableName(std::string_view name);
    static bool IsStorableValue(std::string_view value);

private:
    static constexpr size_t npos = static_cast<size_t>(-1);
    size_t FindSection(std::string_view section) const;
    size_t SectionEnd(size_t header) const;
    size_t FindKey(size_t header, std::string_view key) const;

    std::vector<std::string> m_lines;
};

} // namespace kinglet::shell
