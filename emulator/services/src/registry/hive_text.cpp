/*
 * Converts a registry hive to and from a regedit-like text form. Loading joins continued lines,
 * then treats each logical line as a section that opens a key or as a value stored in the key
 * opened last; bad lines are collected as errors and the rest still loads. Saving walks a snapshot
 * of each root and writes sections and values in a form that the loader accepts. The parse helpers
 * return an empty message on success, and the two directions must stay in step, above all in the
 * trailing commas, the backslash continuation and the decimal hex(n) types.
 */
#include "kinglet/emulator/services/registry/hive_text.h"

#include "kinglet/protocol/text.h"

#include <cstdio>
#include <cstring>

namespace kinglet::emulator {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Only text is lowered, so prefix must be given in lower case.
bool startsWithNoCaseAscii(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// Logical lines: a line ending in '\' continues on the next one.
std::vector<std::pair<size_t, std::string>> logicalLines(std::string_view text) {
    std::vector<std::pair<size_t, std::string>> lines;
    std::string pending;
    size_t pendingLine = 0;
    size_t number = 0;
    size_t start = 0;
    // The <= lets a last line without a newline through. It also yields one empty line after a
    // final newline, which is dropped because nothing is pending.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        ++number;
        std::string_view line = trim(text.substr(start, end - start));
        if (pending.empty())
            pendingLine = number;
        if (!line.empty() && line.back() == '\\') {
            line.remove_suffix(1);
            pending.append(line);
        } else {
            pending.append(line);
            // Empty lines are left out, which is why loadRegistryText() can call front() on each
            // line without a check.
            if (!pending.empty())
                lines.emplace_back(pendingLine, std::move(pending));
            pending.clear();
        }
        start = end + 1;
    }
    if (!pending.empty())
        lines.emplace_back(pendingLine, std::move(pending));
    return lines;
}

// Empty pieces are skipped, so the trailing comma written by formatBytes() is harmless: "01,02,"
// gives two bytes. A piece above FF or with stray characters fails the whole list.
bool parseHexBytes(std::string_view list, std::vector<uint8_t>& bytes) {
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string piece(trim(list.substr(start, end - start)));
        if (!piece.empty()) {
            char* stop = nullptr;
            unsigned long byte = std::strtoul(piece.c_str(), &stop, 16);
            if (*stop != '\0' || byte > 0xFF)
                return false;
            bytes.push_back(static_cast<uint8_t>(byte));
        }
        start = end + 1;
    }
    return true;
}

// Takes what stands between pairs of quotation marks and ignores what lies between the pairs.
// "a","b" becomes a, 0, b, 0, 0: five units, 10 bytes. An empty list gives the closing zero alone.
bool parseMultiString(std::string_view list, std::vector<uint8_t>& data) {
    std::u16string units;
    size_t pos = 0;
    while ((pos = list.find('"', pos)) != std::string_view::npos) {
        size_t close = list.find('"', pos + 1);
        if (close == std::string_view::npos)
            return false;
        units += protocol::Utf8ToUtf16(list.substr(pos + 1, close - pos - 1));
        units.push_back(u'\0');
        pos = close + 1;
    }
    units.push_back(u'\0');
    data.resize(units.size() * 2);
    std::memcpy(data.data(), units.data(), data.size());
    return true;
}

// The value text after "=": fills type and data, or returns an error message.
std::string parseValueText(std::string_view text, RegistryValue& value) {
    // Only the outer quotation marks are removed; backslashes and inner marks are kept as they
    // are, since there are no escapes. The size test keeps a lone mark from counting as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        value.type = regtype::kString;
        value.data = registryStringData(protocol::Utf8ToUtf16(text.substr(1, text.size() - 2)));
        return {};
    }
    size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return "value without a type prefix or quotes";
    std::string_view kind = trim(text.substr(0, colon));
    std::string_view body = trim(text.substr(colon + 1));
    if (startsWithNoCaseAscii(kind, "dword") && kind.size() == 5) {
        std::string digits(body);
        char* stop = nullptr;
        unsigned long long number = std::strtoull(digits.c_str(), &stop, 16);
        // The empty test is needed because strtoull stops at the terminator of an empty text too
        // and would pass it as 0. Digits are hexadecimal: dword:00000010 is 16.
        if (digits.empty() || *stop != '\0' || number > 0xFFFFFFFFull)
            return "bad dword number";
        value.type = regtype::kDword;
        value.data = registryDwordData(static_cast<uint32_t>(number));
        return {};
    }
    if (startsWithNoCaseAscii(kind, "multi_sz")) {
        value.type = regtype::kMultiString;
        return parseMultiString(body, value.data) ? std::string{} : "unclosed quotation mark";
    }
    if (startsWithNoCaseAscii(kind, "hex")) {
        value.type = regtype::kBinary;
        std::string_view rest = kind.substr(3);
        if (!rest.empty()) {
            if (rest.size() < 3 || rest.front() != '(' || rest.back() != ')')
                return "bad hex(n) type";
            std::string number(rest.substr(1, rest.size() - 2));
            char* stop = nullptr;
            // The type number is read as decimal, matching the %u in formatRegistryValue(), so
            // hex(11) is type 11.
            unsigned long type = std::strtoul(number.c_str(), &stop, 10);
            if (number.empty() || *stop != '\0')
                return "bad hex(n) type";
            value.type = static_cast<uint32_t>(type);
        }
        return parseHexBytes(body, value.data) ? std::string{} : "bad byte in hex list";
    }
    return "unknown value type";
}

// `"name" = value` or `@ = value`.
std::string parseValueLine(std::string_view line, RegistryValue& value) {
    std::string_view rest;
    if (line.front() == '@') {
        value.name.clear();
        rest = line.substr(1);
    } else {
        // The name ends at the next quotation mark, as names have no escapes either.
        size_t close = line.find('"', 1);
        if (close == std::string_view::npos)
            return "value name without closing quotation mark";
        value.name = protocol::Utf8ToUtf16(line.substr(1, close - 1));
        rest = line.substr(close + 1);
    }
    rest = trim(rest);
    if (rest.empty() || rest.front() != '=')
        return "value without '='";
    return parseValueText(trim(rest.substr(1)), value);
}

} // namespace

// Adds to what the hive already holds: existing keys are reused and values of the same name
// replaced, while others stay. Errors carry the number of the physical line on which the logical
// line began. The handle in current is 0 while no section is open.
std::vector<RegistryTextError> loadRegistryText(RegistryHive& hive, std::string_view text) {
    std::vector<RegistryTextError> errors;
    uint32_t current = 0;
    auto closeCurrent = [&] {
        if (current)
            hive.closeKey(current);
        current = 0;
    };
    for (const auto& [number, line] : logicalLines(text)) {
        if (line.front() == ';' || startsWithNoCaseAscii(line, "regedit"))
            continue;
        if (line.front() == '[') {
            // Closing first means that a bad section line leaves no key open, so the values below
            // it are reported as outside a section instead of landing in the previous key.
            closeCurrent();
            // Searching from the end lets a key name contain ']'.
            size_t close = line.rfind(']');
            if (close == std::string::npos) {
                errors.push_back({number, "section line without ']'"});
                continue;
            }
            std::u16string path = protocol::Utf8ToUtf16(line.substr(1, close - 1));
            // Without a backslash slash is npos, so the whole path is the root name and below is
            // empty; createKey() then opens the root itself.
            size_t slash = path.find(u'\\');
            auto root = registryRootFromName(std::u16string_view(path).substr(0, slash));
            if (!root) {
                errors.push_back({number, "unknown root key"});
                continue;
            }
            std::u16string_view below =
                slash == std::u16string::npos ? u"" : std::u16string_view(path).substr(slash + 1);
            if (hive.createKey(*root, below, current) != 0) {
                errors.push_back({number, "cannot create key"});
                current = 0;
            }
            continue;
        }
        if (line.front() == '"' || line.front() == '@') {
            if (!current) {
                errors.push_back({number, "value outside a section"});
                continue;
            }
            RegistryValue value;
            if (auto message = parseValueLine(line, value); !message.empty()) {
                errors.push_back({number, message});
                continue;
            }
            hive.setValue(current, value.name, value.type, std::move(value.data));
            continue;
        }
        errors.push_back({number, "line is neither a section nor a value"});
    }
    closeCurrent();
    return errors;
}

namespace {

std::u16string formatBytes(const std::vector<uint8_t>& data) {
    std::u16string out;
    char piece[8];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(piece, sizeof piece, "%02x,", data[i]);
        for (const char* p = piece; *p; ++p)
            out.push_back(static_cast<char16_t>(*p));
        // The first break follows index 21, so the first row holds 22 bytes and later full rows
        // 21. The last test avoids a backslash after the final byte, which would pull the next
        // line of the file into this value.
        if (i != 0 && i % 21 == 0 && i + 1 < data.size())
            out += u"\\\r\n";
    }
    return out;
}

// A string value is written quoted only when it reads back identically.
bool isPlainString(const std::vector<uint8_t>& data) {
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    std::u16string text = registryDataAsString(data);
    // Holds only for text with exactly one terminator at its end. "ab" in 6 bytes passes; without
    // the terminator (4 bytes) or with a second one (8 bytes) it does not, and quoting would
    // change the data.
    if ((text.size() + 1) * 2 != data.size())
        return false;
    // A line break inside the quotation marks would split the value when the text is read back.
    return text.find_first_of(u"\r\n") == std::u16string::npos;
}

std::u16string asciiUnits(const char* text) {
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(*text));
    return out;
}

} // namespace

// Picks the readable form only when it keeps the data exact. A dword that is not 4 bytes long, a
// string that is not plain and the remaining types, multi-strings included, fall through to
// hex(n).
std::u16string formatRegistryValue(const RegistryValue& value) {
    char buffer[32];
    if (value.type == regtype::kString && isPlainString(value.data)) {
        return u"\"" + registryDataAsString(value.data) + u"\"";
    }
    if (value.type == regtype::kDword && value.data.size() == 4) {
        uint32_t number = 0;
        std::memcpy(&number, value.data.data(), 4);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
        return asciiUnits(buffer);
    }
    if (value.type == regtype::kBinary)
        return u"hex:" + formatBytes(value.data);
    std::snprintf(buffer, sizeof buffer, "hex(%u):", value.type);
    return asciiUnits(buffer) + formatBytes(value.data);
}

// Each snapshot() takes the hive's lock on its own, so with concurrent writers the roots can come
// from different moments. A key without values still gets its section and so survives a reload.
std::string saveRegistryText(const RegistryHive& hive) {
    std::u16string out;
    for (const auto& [root, rootName] : registryRootNames()) {
        for (const auto& key : hive.snapshot(root)) {
            out += u"[" + rootName + (key.path.empty() ? u"" : u"\\" + key.path) + u"]\r\n";
            for (const auto& value : key.values) {
                // The default value has an empty name and is written as @, which parseValueLine()
                // turns back into an empty name.
                out += value.name.empty() ? u"@ = " : u"\"" + value.name + u"\" = ";
                out += formatRegistryValue(value) + u"\r\n";
            }
            out += u"\r\n";
        }
    }
    return protocol::Utf16ToUtf8(out);
}

} // namespace kinglet::emulator
