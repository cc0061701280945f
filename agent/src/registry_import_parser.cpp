/*
 * Parses registry text line by line and passes the keys and values it finds to a
 * RegistryImportTarget. ImportRegistryText splits the text, PrepareLine trims and converts each
 * line, and LineImporter acts on it. A section line opens a key that stays current until the next
 * section line or the end of the text; value lines go to that key and are dropped when none is
 * open. Malformed lines are skipped without a report, so one bad line does not stop the import.
 */
#include "registry_import_parser.h"

#include "kinglet/protocol/text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::agent {
namespace {

// Roots in the order the import tries them.
struct ImportRoot {
    uint32_t value;
    std::u16string_view name;
};
constexpr ImportRoot kImportRoots[] = {
    {0x80000002, u"HKEY_LOCAL_MACHINE"},
    {0x80000001, u"HKEY_CURRENT_USER"},
    {0x80000000, u"HKEY_CLASSES_ROOT"},
    {0x80000003, u"HKEY_USERS"},
};

// Line ends are not in this set, because ImportRegistryText has already split on them.
template <typename Char> bool IsBlank(Char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::u16string_view SkipBlanks(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    return text.substr(i);
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// An unsigned hexadecimal number: leading blanks, an optional 0x, digits up to
// the first other character; a value too large for 32 bits saturates.
uint32_t ParseHex(std::u16string_view text) {
    text = SkipBlanks(text);
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        text.remove_prefix(2);
    }
    uint64_t value = 0;
    for (char16_t c : text) {
        int digit = HexDigit(c);
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
        // Capping after every digit keeps the sum far below the 64-bit limit however many digits
        // follow: "1FFFFFFFF" gives 0xFFFFFFFF, and so does any longer run starting with it.
        if (value > 0xFFFFFFFFu) {
            value = 0xFFFFFFFFu;
        }
    }
    return static_cast<uint32_t>(value);
}

// Non-empty pieces between commas (runs of commas separate, like a tokeniser).
std::vector<std::u16string_view> CommaPieces(std::u16string_view text) {
    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    // After a trailing comma `start` equals the size; the search then finds nothing and the loop
    // ends without adding a piece. "1,,2," gives "1" and "2".
    while (start <= text.size()) {
        std::size_t comma = text.find(u',', start);
        std::size_t end = comma == std::u16string_view::npos ? text.size() : comma;
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        if (comma == std::u16string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return pieces;
}

// The text after the first ":", or nothing when there is none.
std::optional<std::u16string_view> AfterColon(std::u16string_view text) {
    std::size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos) {
        return std::nullopt;
    }
    return text.substr(colon + 1);
}

// The span points into the string's own storage, so the string must outlive it and stay unchanged
// while it is used.
std::span<const uint8_t> BytesOf(const std::u16string& text, std::size_t units) {
    return {reinterpret_cast<const uint8_t*>(text.data()), units * sizeof(char16_t)};
}

// Keeps the import's only state between lines: whether the target has a key open. The destructor
// closes the last one, as no section line follows it.
class LineImporter {
public:
    explicit LineImporter(RegistryImportTarget& target) : m_target(target) {}
    ~LineImporter() { CloseCurrentKey(); }

    void Line(std::u16string_view line) {
        // Reading the first character relies on PrepareLine, which never returns an empty line.
        if (line.front() == u'[') {
            Section(line);
        } else if (line.front() == u'"' && m_haveKey) {
            NamedValue(line);
        }
    }

private:
    void CloseCurrentKey() {
        if (m_haveKey) {
            m_target.CloseKey();
            m_haveKey = false;
        }
    }

    void Section(std::u16string_view line) {
        // The old key is closed before the new line is checked. A section with a missing bracket
        // or an unknown root thus leaves no key open, and its values cannot land in the previous
        // key.
        CloseCurrentKey();
        std::size_t close = line.find(u']');
        if (close == std::u16string_view::npos) {
            return;
        }
        std::u16string_view path = line.substr(1, close - 1);
        for (const ImportRoot& root : kImportRoots) {
            if (protocol::StartsWithDeviceName(path, root.name)) {
                // The key path starts one character after the root's name
                // (past its "\"); a bare root name opens the root itself.
                std::size_t skip = std::min(path.size(), root.name.size() + 1);
                // For "HKEY_USERS\Abc" the root name has 10 characters, so 11 are skipped and
                // "Abc" is opened. If the target fails, the values up to the next section are
                // dropped.
                m_haveKey = m_target.OpenOrCreateKey(root.value, path.substr(skip));
                return;
            }
        }
    }

    void NamedValue(std::u16string_view line) {
        std::size_t nameEnd = line.find(u'"', 1);
        if (nameEnd == std::u16string_view::npos) {
            return;
        }
        std::u16string_view name = SkipBlanks(line.substr(1, nameEnd - 1));
        if (name.empty()) {
            return;
        }
        // The search starts behind the closing quote, so an equals sign inside the name is not
        // taken for the separator.
        std::size_t equals = line.find(u'=', nameEnd + 1);
        if (equals == std::u16string_view::npos) {
            return;
        }
        std::u16string_view value = SkipBlanks(line.substr(equals + 1));
        if (value.empty()) {
            return;
        }
        std::u16string nameText(name);
        // The start of the value decides its type: a quote, dword, hex or multi_sz. Anything else
        // is ignored.
        if (value.front() == u'"') {
            StringValue(nameText, value.substr(1));
        } else if (protocol::StartsWithDeviceName(value, u"dword")) {
            DwordValue(nameText, value);
        } else if (protocol::StartsWithDeviceName(value, u"hex")) {
            BinaryValue(nameText, value);
        } else if (protocol::StartsWithDeviceName(value, u"multi_sz")) {
            MultiStringValue(nameText, value);
        }
    }

    void StringValue(const std::u16string& name, std::u16string_view rest) {
        std::size_t close = rest.find(u'"');
        if (close == std::u16string_view::npos) {
            return;
        }
        std::u16string text(SkipBlanks(rest.substr(0, close)));
        if (text.empty()) {
            return;
        }
        m_target.SetValue(name, 1, BytesOf(text, text.size()));
    }

    void DwordValue(const std::u16string& name, std::u16string_view value) {
        auto digits = AfterColon(value);
        if (!digits) {
            return;
        }
        uint32_t number = ParseHex(*digits);
        // Lowest byte first, the order in which a type 4 value is stored: 0x12345678 becomes 78 56
        // 34 12.
        uint8_t bytes[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
        m_target.SetValue(name, 4, bytes);
    }

    void BinaryValue(const std::u16string& name, std::u16string_view value) {
        auto list = AfterColon(value);
        if (!list) {
            return;
        }
        std::vector<uint8_t> bytes;
        for (std::u16string_view piece : CommaPieces(*list)) {
            // Only the low byte of each piece is kept, so "1FF" gives FF; a piece that does not
            // start with a hex digit gives 0.
            bytes.push_back(static_cast<uint8_t>(ParseHex(piece) & 0xFF));
        }
        if (!bytes.empty()) {
            m_target.SetValue(name, 3, bytes);
        }
    }

    void MultiStringValue(const std::u16string& name, std::u16string_view value) {
        auto list = AfterColon(value);
        if (!list) {
            return;
        }
        std::u16string strings;
        for (std::u16string_view piece : CommaPieces(*list)) {
            std::size_t open = piece.find(u'"');
            if (open == std::u16string_view::npos) {
                continue;
            }
            std::size_t close = piece.rfind(u'"');
            if (close == open) {
                continue;
            }
            // Takes the text between the piece's first and last quote, so blanks around the quotes
            // do not matter. Pieces with fewer than two quotes were skipped above.
            strings += piece.substr(open + 1, close - open - 1);
            strings += u'\0';
        }
        if (strings.empty()) {
            return;
        }
        std::size_t units = strings.size();
        // A second NUL closes the list: "ab","c" becomes a, b, NUL, c, NUL, NUL, which is 6 units
        // or 12 bytes.
        strings += u'\0';
        m_target.SetValue(name, 7, BytesOf(strings, units + 1));
    }

    RegistryImportTarget& m_target;
    bool m_haveKey = false;
};

// A raw line prepared for parsing: comment cut, leading blanks skipped, at
// least two characters before the trailing blanks, converted to UTF-16 within
// the line limit. Nothing for a line to skip.
std::optional<std::u16string> PrepareLine(std::string_view raw) {
    std::size_t semicolon = raw.find(';');
    if (semicolon != std::string_view::npos) {
        raw = raw.substr(0, semicolon);
    }
    std::size_t first = 0;
    while (first < raw.size() && IsBlank(raw[first])) {
        ++first;
    }
    raw.remove_prefix(first);
    // Trailing blanks are only left out of the count; they stay in the line that is returned.
    std::size_t meaningful = raw.size();
    while (meaningful > 0 && IsBlank(raw[meaningful - 1])) {
        --meaningful;
    }
    if (meaningful < 2) {
        return std::nullopt;
    }
    std::u16string line = protocol::Cp1252ToUtf16(raw);
    if (line.empty() || line.size() > kImportLineUnits) {
        return std::nullopt;
    }
    return line;
}

} // namespace

void ImportRegistryText(std::string_view text, RegistryImportTarget& target) {
    // The text ends at its first NUL, if there is one; whatever follows is not parsed.
    std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    LineImporter importer(target);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // A CR LF pair leaves an empty piece between its two characters, which is skipped here
        // just like a blank line.
        if (end > start) {
            if (auto line = PrepareLine(text.substr(start, end - start))) {
                importer.Line(*line);
            }
        }
        start = end + 1;
    }
}

} // namespace kinglet::agent
