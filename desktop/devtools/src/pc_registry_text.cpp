/*
 * Reads and writes registries in the text form of .reg files. DecodeRegistryFile brings the bytes
 * to UTF-8; ApplyRegistryText then lets a TextReader join continued lines and carry out each one
 * on the registry at once, keeping the current key for the value lines below it. A bad line is
 * recorded with its line number and the reading goes on, so the good lines around it still take
 * effect. WriteRegistryText walks the roots and writes the same form.
 */
#include "kinglet/devtools/pc_registry_text.h"

#include "kinglet/protocol/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace kinglet::devtools {
namespace {

struct RootName {
    RegistryRoot root;
    std::string_view name;
    std::string_view shortName;
};

// The rows stand in the order of the RegistryRoot values, because RegistryRootName uses the enum
// value as an index.
constexpr std::array<RootName, 5> kRootNames = {{
    {RegistryRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegistryRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegistryRoot::Users, "HKEY_USERS", "HKU"},
    {RegistryRoot::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
}};

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A quoted text at the start of `text` (which starts with '"'): its content
// with the escapes undone, and `text` advanced past the closing quote.
std::optional<std::string> TakeQuoted(std::string_view& text) {
    std::string content;
    // Starts after the opening quote. A backslash makes the next character literal, so "a\\b"=1
    // gives a\b and leaves =1 in `text`; without a closing quote `text` stays as it was.
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '"') {
            text.remove_prefix(i + 1);
            return content;
        }
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
        }
        content += text[i];
    }
    return std::nullopt;
}

std::optional<uint32_t> ParseHex(std::string_view digits, size_t maxDigits) {
    if (digits.empty() || digits.size() > maxDigits) {
        return std::nullopt;
    }
    uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops at the first character that is no hex digit, so 1g would pass as 1 without
    // the check of `end`.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// "01,02,ff" (a trailing comma and spaces allowed).
std::optional<std::vector<uint8_t>> ParseByteList(std::string_view list) {
    std::vector<uint8_t> bytes;
    list = Trim(list);
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const auto byte = ParseHex(Trim(list.substr(0, comma)), 2);
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(*byte));
        // No comma means that this was the last byte. With one, the rest may be empty, which ends
        // the loop and so allows the trailing comma of 01,02, as well.
        if (comma == std::string_view::npos) {
            break;
        }
        list = Trim(list.substr(comma + 1));
    }
    return bytes;
}

// Little-endian UTF-16 units of a byte sequence (an odd last byte is dropped).
std::u16string Utf16LeUnits(std::string_view bytes) {
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The casts to uint8_t keep a negative char from spreading its sign bits: the bytes 41 00
        // give 0x0041, and e9 00 give 0x00e9.
        units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                       (static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return units;
}

// A string value written as bytes ("hex(1):"): UTF-16LE up to its terminator.
std::string StringOfUtf16Bytes(const std::vector<uint8_t>& bytes) {
    std::u16string units =
        Utf16LeUnits(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Without a terminator find gives npos, and min keeps the full length; 41 00 00 00 42 00 gives
    // just A.
    units.resize(std::min(units.size(), units.find(u'\0')));
    return protocol::Utf16ToUtf8(units);
}

// The data after "=": a value, or nullopt with `deleteValue` set for "-".
std::optional<PcRegistryValue> ParseData(std::string_view data, bool& deleteValue,
                                         std::string& error) {
    deleteValue = false;
    data = Trim(data);
    if (data == "-") {
        // `error` stays untouched here, so callers must look at `deleteValue` before they treat
        // nullopt as a failure.
        deleteValue = true;
        return std::nullopt;
    }
    if (data.starts_with('"')) {
        auto text = TakeQuoted(data);
        // TakeQuoted has moved `data` past the closing quote, so anything but blanks left over is
        // an error.
        if (!text || !Trim(data).empty()) {
            error = "a string value must be one quoted text";
            return std::nullopt;
        }
        return PcRegistryValue::String(std::move(*text));
    }
    if (data.starts_with("dword:")) {
        const auto value = ParseHex(data.substr(6), 8);
        if (!value) {
            error = "dword: needs 1 to 8 hex digits";
            return std::nullopt;
        }
        return PcRegistryValue::Dword(*value);
    }
    uint32_t type = kBinaryValue;
    if (data.starts_with("hex(")) {
        // For hex(2):01,00 `close` is 5, the type digits are the one character at index 4, and
        // removing 7 characters leaves 01,00.
        const size_t close = data.find("):");
        const auto parsed =
            close == std::string_view::npos ? std::nullopt : ParseHex(data.substr(4, close - 4), 8);
        if (!parsed) {
            error = "hex(N): needs a hex type number";
            return std::nullopt;
        }
        type = *parsed;
        data.remove_prefix(close + 2);
    } else if (data.starts_with("hex:")) {
        data.remove_prefix(4);
    } else {
        error = "unknown value form (a quoted text, dword:, hex:, hex(N): or -)";
        return std::nullopt;
    }
    auto bytes = ParseByteList(data);
    if (!bytes) {
        error = "bad byte list (two hex digits per byte, separated by commas)";
        return std::nullopt;
    }
    // Type 1 becomes a text value, so StringValue finds it and it is later written quoted rather
    // than as bytes.
    if (type == kStringValue) {
        return PcRegistryValue::String(StringOfUtf16Bytes(*bytes));
    }
    return PcRegistryValue::Bytes(type, std::move(*bytes));
}

struct KeyLine {
    RegistryRoot root;
    std::string path;
    bool remove = false;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line, std::string& error) {
    if (!line.ends_with(']')) {
        error = "a key line ends with ]";
        return std::nullopt;
    }
    // The caller has seen the opening bracket and the closing one was just checked, so the line
    // has at least two characters, and [] gives an empty inner text.
    std::string_view inner = line.substr(1, line.size() - 2);
    KeyLine key{};
    if (inner.starts_with('-')) {
        key.remove = true;
        inner.remove_prefix(1);
    }
    const size_t slash = inner.find('\\');
    // Without a backslash the whole text is the root and the path stays empty; [-HKCU\Old] gives
    // the removal of Old below the current user.
    const auto root = ParseRegistryRoot(inner.substr(0, slash));
    if (!root) {
        error = "unknown root '" + std::string(inner.substr(0, slash)) + "'";
        return std::nullopt;
    }
    key.root = *root;
    if (slash != std::string_view::npos) {
        key.path = std::string(inner.substr(slash + 1));
    }
    return key;
}

// A value line split into its name and the data after "=".
struct ValueLine {
    std::string name;
    std::string_view data;
};

std::optional<ValueLine> SplitValueLine(std::string_view line, std::string& error) {
    ValueLine value;
    if (line.starts_with('@')) {
        // @ leaves the name empty, which is how the default value is stored and how WriteKey knows
        // to write @ again.
        line.remove_prefix(1);
    } else if (line.starts_with('"')) {
        auto quoted = TakeQuoted(line);
        if (!quoted) {
            error = "the value name has no closing quote";
            return std::nullopt;
        }
        value.name = std::move(*quoted);
    } else {
        error = "expected a [key] line, a \"name\"=value line or @=value";
        return std::nullopt;
    }
    line = Trim(line);
    if (!line.starts_with('=')) {
        error = "expected = after the value name";
        return std::nullopt;
    }
    // The data is a view into the caller's line, which must outlive the result.
    value.data = Trim(line.substr(1));
    return value;
}

// A byte list that ends in "\" goes on on the next line.
bool ContinuesOnNextLine(std::string_view line) {
    std::string ignored;
    // Key lines are ruled out before the split and a comment line fails it, so a backslash at the
    // end of either joins nothing.
    const auto value = line.starts_with('[') ? std::nullopt : SplitValueLine(line, ignored);
    return value && value->data.starts_with("hex") && value->data.ends_with('\\');
}

class TextReader {
public:
    explicit TextReader(PcRegistry& registry) : m_registry(registry) {}

    void Read(std::string_view text) {
        std::string pending;
        size_t lineNumber = 0;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            ++lineNumber;
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            line = Trim(line);
            if (pending.empty()) {
                if (line.empty()) {
                    continue;
                }
                // A continued list reports its errors at the line where it began, so the number is
                // set only while nothing is pending.
                m_firstLine = lineNumber;
            }
            pending += line;
            if (ContinuesOnNextLine(pending)) {
                pending.pop_back();
                continue;
            }
            ReadLine(pending);
            pending.clear();
        }
        if (!pending.empty()) {
            ReadLine(pending);
        }
    }

    std::vector<RegistryTextError> Errors() && { return std::move(m_errors); }

private:
    void Fail(std::string message) { m_errors.push_back({m_firstLine, std::move(message)}); }

    void ReadLine(std::string_view line) {
        // Header lines are skipped wherever they stand, and none is required.
        if (line.starts_with(';') || line == kHeader || line == kOldHeader) {
            return;
        }
        std::string error;
        if (line.starts_with('[')) {
            ReadKeyLine(line);
            return;
        }
        auto value = SplitValueLine(line, error);
        if (!value) {
            Fail(error);
            return;
        }
        if (!m_key) {
            Fail("a value outside a [key]");
            return;
        }
        bool deleteValue = false;
        auto data = ParseData(value->data, deleteValue, error);
        if (deleteValue) {
            m_registry.DeleteValue(m_key->root, m_key->path, value->name);
        } else if (!data) {
            Fail(error);
        } else {
            m_registry.SetValue(m_key->root, m_key->path, value->name, std::move(*data));
        }
    }

    void ReadKeyLine(std::string_view line) {
        std::string error;
        const auto key = ParseKeyLine(line, error);
        // The former key is dropped before the result is looked at: after a bad or a deleting key
        // line, values fail rather than land in the key above.
        m_key.reset();
        if (!key) {
            Fail(error);
        } else if (key->remove) {
            m_registry.DeleteKey(key->root, key->path);
        } else {
            m_registry.CreateKey(key->root, key->path);
            m_key = key;
        }
    }

    PcRegistry& m_registry;
    std::optional<KeyLine> m_key;
    std::vector<RegistryTextError> m_errors;
    size_t m_firstLine = 0;
};

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string ByteList(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string list;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            list += ',';
        }
        list += kDigits[bytes[i] >> 4];
        list += kDigits[bytes[i] & 15];
    }
    return list;
}

std::string ValueText(const PcRegistryValue& value) {
    if (value.type == kStringValue) {
        return Quoted(value.text);
    }
    if (value.type == kDwordValue && value.data.size() == 4) {
        // Undoes the byte order of PcRegistryValue::Dword. A dword with another byte count falls
        // through to the hex(4): form, which keeps its bytes.
        const uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                (static_cast<uint32_t>(value.data[3]) << 24);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        return text;
    }
    if (value.type == kBinaryValue) {
        return "hex:" + ByteList(value.data);
    }
    char prefix[24];
    // The type number is written in hex, as ParseData reads it: type 16 becomes hex(10):.
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
    return prefix + ByteList(value.data);
}

void WriteKey(std::string& out, const std::string& path, const PcRegistryKey& key, bool isRoot) {
    // A key without values is written only where no subkey implies it.
    if (!key.values.empty() || (!isRoot && key.subkeys.empty())) {
        out += "\n[" + path + "]\n";
        for (const auto& [name, value] : key.values) {
            out += (name.empty() ? std::string("@") : Quoted(name)) + "=" + ValueText(value) + "\n";
        }
    }
    // Reading a subkey back creates the keys above it through CreateKey, so a parent left out of
    // the text is not lost.
    for (const auto& [name, subkey] : key.subkeys) {
        WriteKey(out, path + "\\" + name, subkey, false);
    }
}

} // namespace

std::optional<RegistryRoot> ParseRegistryRoot(std::string_view name) {
    for (const auto& root : kRootNames) {
        if (SameRegistryName(name, root.name) || SameRegistryName(name, root.shortName)) {
            return root.root;
        }
    }
    return std::nullopt;
}

std::string_view RegistryRootName(RegistryRoot root) {
    return kRootNames[static_cast<size_t>(root)].name;
}

std::string DecodeRegistryFile(std::string_view bytes) {
    // FF FE is the UTF-16 little-endian mark. It is cut off, like the UTF-8 mark below, or it
    // would stick to the first line.
    if (bytes.starts_with("\xFF\xFE")) {
        return protocol::Utf16ToUtf8(Utf16LeUnits(bytes.substr(2)));
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    // Text that ValidUtf8 does not give back unchanged is taken as Windows-1252, where a lone byte
    // E9, for example, is é.
    if (protocol::ValidUtf8(bytes) == bytes) {
        return std::string(bytes);
    }
    return protocol::Utf16ToUtf8(protocol::Cp1252ToUtf16(bytes));
}

std::vector<RegistryTextError> ApplyRegistryText(std::string_view text, PcRegistry& registry) {
    TextReader reader(registry);
    reader.Read(text);
    // Errors can only be called on an rvalue, as it moves the list out; the reader is not used
    // afterwards.
    return std::move(reader).Errors();
}

std::string WriteRegistryText(const PcRegistry& registry) {
    std::string out(kHeader);
    out += "\n";
    for (const auto& root : kRootNames) {
        WriteKey(out, std::string(root.name), registry.Root(root.root), true);
    }
    return out;
}

} // namespace kinglet::devtools
