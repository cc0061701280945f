/*
 * Turns the device's export bytes into UTF-8 text and the text into two maps of driver keys. The
 * text is fed line by line to a parser that remembers the current section. Values of a loaded
 * driver go straight into its map entry, while those of other keys wait until the section ends,
 * when it is known whether they include a "Dll". Names are folded for each comparison, so lookups
 * ignore case but keys keep their first spelling.
 */
#include "kinglet/drivers/driver_registry.h"

#include "kinglet/protocol/byte_order.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <charconv>

namespace kinglet::drivers {

namespace {

constexpr std::string_view kActivePrefix = "HKEY_LOCAL_MACHINE\\Drivers\\Active\\";
constexpr std::string_view kWhiteSpace = " \t\v\f";

// Registry names compare as the device compares names.
std::u16string Folded(std::string_view text) {
    return protocol::FoldDeviceName(protocol::Utf8ToUtf16(text));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// The parser's state between lines: the section being read and the values
// it has collected so far.
class DriversParser {
public:
    void Line(std::string_view line) {
        // The comment is cut before quotation marks are looked at, so a ";" inside a quoted value
        // ends the line too.
        line = Trim(line.substr(0, line.find(';')));
        if (line.empty()) {
            return;
        }
        if (line.front() == '[') {
            Section(line);
        } else if (line.front() == '"') {
            Value(line);
        }
    }

    DriversRegistry Finish() {
        // The last section has no header after it to commit it.
        Commit();
        // Checked only now, because "Key" may stand on any line of its section.
        std::erase_if(m_registry.active,
                      [](const auto& entry) { return !entry.second.contains("Key"); });
        return std::move(m_registry);
    }

private:
    void Section(std::string_view line) {
        // Must come before the name and pending values are cleared, as it stores them for the
        // section that ends here.
        Commit();
        m_active = false;
        m_name.clear();
        m_pending.clear();
        // On a malformed header the name stays empty, and the values below it are ignored until
        // the next good one.
        const auto close = line.find(']');
        if (close == std::string_view::npos) {
            return;
        }
        const std::string_view header = line.substr(0, close);
        const auto slash = header.find('\\');
        if (slash == std::string_view::npos) {
            return;
        }
        // Drops the root: "[HKEY_LOCAL_MACHINE\Drivers\X" becomes "Drivers\X".
        m_name = header.substr(slash + 1);
        if (!m_name.empty() && StartsWithNoCase(header.substr(1), kActivePrefix)) {
            m_active = true;
            // Creates the entry even before a value is read; for "...\Active\02" the index is the
            // text "02".
            m_registry.active[m_name]["ActiveIndex"] = header.substr(header.rfind('\\') + 1);
        }
    }

    void Value(std::string_view line) {
        const auto closing = line.find('"', 1);
        if (closing == std::string_view::npos) {
            return;
        }
        const std::string_view name = Trim(line.substr(1, closing - 1));
        const auto equals = line.find('=', closing + 1);
        if (name.empty() || equals == std::string_view::npos || m_name.empty()) {
            return;
        }
        std::string_view value = Trim(line.substr(equals + 1));
        // Without a closing mark the value keeps its opening one and stays as written.
        if (!value.empty() && value.front() == '"') {
            if (const auto end = value.find('"', 1); end != std::string_view::npos) {
                value = Trim(value.substr(1, end - 1));
            }
        }
        DriverValues& values = m_active ? m_registry.active[m_name] : m_pending;
        values[std::string(name)] = value;
    }

    // The section just read is an offered driver when it has a "Dll" value.
    void Commit() {
        // Assigns the whole set, so a key seen again replaces its earlier values instead of
        // merging with them.
        if (!m_name.empty() && m_pending.contains("Dll")) {
            m_registry.available[m_name] = m_pending;
        }
    }

    DriversRegistry m_registry;
    std::string m_name;
    bool m_active = false;
    DriverValues m_pending;
};

} // namespace

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    return Folded(a) < Folded(b);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return Folded(a) == Folded(b);
}

DriversRegistry ParseDriversExport(std::string_view text) {
    DriversParser parser;
    while (!text.empty()) {
        // CR LF yields an empty line between the two characters, which Line skips, so each line
        // end style works.
        const auto end = text.find_first_of("\r\n");
        parser.Line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return parser.Finish();
}

std::string ExportTextOf(std::span<const std::byte> utf16) {
    std::u16string units(utf16.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = protocol::LoadLE<char16_t>(utf16.data() + 2 * i);
    }
    return protocol::Utf16ToUtf8(units);
}

uint32_t DeviceHandleOf(const DriverValues& values) {
    const auto value = values.find("Hnd");
    constexpr std::string_view kDword = "dword:";
    if (value == values.end() || !StartsWithNoCase(value->second, kDword)) {
        return 0;
    }
    const std::string_view digits = Trim(std::string_view(value->second).substr(kDword.size()));
    uint32_t handle = 0;
    // Digits are read as hexadecimal; no digits or more than 32 bits give an error and so 0.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), handle, 16);
    return error == std::errc() ? handle : 0;
}

} // namespace kinglet::drivers
