/*
 * Keeps profile text as a vector of lines and edits it there: Parse splits the text, Get and Set
 * find a section header and then a key line below it, and Serialize joins the lines again. Lookups
 * scan m_lines from the top, so the first matching section and its first matching key win, and
 * later duplicates are neither read nor changed. Line indexes passed between the private methods
 * hold only until Set inserts a line.
 */
#include "profile_lines.h"

#include <algorithm>

namespace kinglet::shell {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// The section name of a "[name]" line, or nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    // The first ']' closes the name and the rest of the line is ignored, so "[a] x" names "a".
    // "[]" yields an empty name, which still counts as a header and ends the section before it.
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

std::string MakeLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    line += value;
    return line;
}

} // namespace

ProfileText ProfileText::Parse(std::string_view text) {
    // With the UTF-8 byte order mark left on, a header on the first line would not start with '['
    // and its section would not be found. Serialize does not put the mark back.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    ProfileText profile;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Without a further line break end is npos and substr takes the rest. "a\nb" gives two
        // lines, and "a\n" gives one because the loop stops on the empty remainder.
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        profile.m_lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return profile;
}

// Each line gets a plain '\n', so CRLF text comes back with LF and an unterminated last line gains
// a break.
std::string ProfileText::Serialize() const {
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

size_t ProfileText::FindSection(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = SectionName(m_lines[i]);
        if (name && EqualNoCase(*name, section))
            return i;
    }
    return npos;
}

// One past the section's last line: the index of the next header, or m_lines.size() for the last
// section.
size_t ProfileText::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < m_lines.size() && !SectionName(m_lines[i]))
        ++i;
    return i;
}

size_t ProfileText::FindKey(size_t header, std::string_view key) const {
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        const std::string_view line = m_lines[i];
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos && EqualNoCase(Trim(line.substr(0, equals)), key))
            return i;
    }
    return npos;
}

std::optional<std::string> ProfileText::Get(std::string_view section, std::string_view key) const {
    const size_t header = FindSection(section);
    if (header == npos)
        return std::nullopt;
    const size_t line = FindKey(header, key);
    if (line == npos)
        return std::nullopt;
    const std::string_view text = m_lines[line];
    // FindKey returns only lines that hold '=', so find cannot fail here. The first '=' splits the
    // line: "K=a=b" reads as "a=b".
    return std::string(Trim(text.substr(text.find('=') + 1)));
}

// Stores its arguments unchecked, so names and values must pass IsStorableName and IsStorableValue
// first.
void ProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
    size_t header = FindSection(section);
    if (header == npos) {
        if (!m_lines.empty() && !Trim(m_lines.back()).empty())
            m_lines.emplace_back();
        m_lines.push_back("[" + std::string(section) + "]");
        m_lines.push_back(MakeLine(key, value));
        return;
    }
    const size_t line = FindKey(header, key);
    if (line != npos) {
        // The whole line is rebuilt: the caller's spelling of the key replaces the one in the
        // text, and blanks around '=' go.
        m_lines[line] = MakeLine(key, value);
        return;
    }
    // After the section's last non-blank line, so the blank line that
    // separates it from the next section stays in place.
    size_t insert = SectionEnd(header);
    // With a header at 0, a key at 1, a blank at 2 and the next header at 3, insert moves from 3
    // to 2. The bound keeps it below the header when the section holds only blanks.
    while (insert > header + 1 && Trim(m_lines[insert - 1]).empty())
        --insert;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert), MakeLine(key, value));
}

bool ProfileText::IsStorableName(std::string_view name) {
    return !Trim(name).empty() && name.find_first_of("=[]\r\n") == std::string_view::npos;
}

bool ProfileText::IsStorableValue(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace kinglet::shell
