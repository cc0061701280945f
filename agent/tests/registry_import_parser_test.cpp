/*
 * Checks how registry text is turned into calls on an import target. Import feeds a text to the
 * parser with a RecordingTarget, which writes each call down as a line, and the tests compare the
 * whole log. Order, missing calls and extra calls therefore all show up.
 */
#include "registry_import_parser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kinglet::agent {
namespace {

// Records what the import asks of the registry, as readable lines.
class RecordingTarget final : public RegistryImportTarget {
public:
    // With canOpen false, every attempt to open a key is refused.
    explicit RecordingTarget(bool canOpen = true) : m_canOpen(canOpen) {}

    // The attempt is logged before the result is returned, so refused keys appear in the log too.
    // The root is written as eight hex digits.
    bool OpenOrCreateKey(uint32_t root, std::u16string_view path) override {
        char rootText[16];
        std::snprintf(rootText, sizeof rootText, "%08X", root);
        log.push_back("open " + std::string(rootText) + " " + Narrow(path));
        return m_canOpen;
    }
    void CloseKey() override { log.push_back("close"); }
    void SetValue(std::u16string_view name, uint32_t type, std::span<const uint8_t> data) override {
        std::string line = "set " + Narrow(name) + " type " + std::to_string(type) + " :";
        for (uint8_t byte : data) {
            // A space, two digits and the closing NUL fill the four places exactly.
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", byte);
            line += hex;
        }
        log.push_back(line);
    }

    std::vector<std::string> log;

private:
    // Units outside ASCII become '?', so names stay printable; value data is logged as bytes and
    // loses nothing.
    static std::string Narrow(std::u16string_view text) {
        std::string out;
        for (char16_t c : text) {
            out += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return out;
    }
    bool m_canOpen;
};

std::vector<std::string> Import(std::string_view text, bool canOpen = true) {
    RecordingTarget target(canOpen);
    ImportRegistryText(text, target);
    return target.log;
}

using Log = std::vector<std::string>;

// A key is closed when the next section opens or the text ends, so each opened key has its own
// "close" line.
TEST(RegistryImportTest, SectionLinesOpenKeysUnderAnyCaseOfTheRootName) {
    EXPECT_EQ(Import("[hkey_local_machine\\Software\\Kinglet]\r\n"),
              (Log{"open 80000002 Software\\Kinglet", "close"}));
    // A bare root name opens the root itself; roots are tried in their order.
    EXPECT_EQ(Import("[HKEY_USERS]\n[HKEY_CLASSES_ROOT\\.txt]\n"),
              (Log{"open 80000003 ", "close", "open 80000000 .txt", "close"}));
    // Unknown root or no closing bracket: no current key, values are dropped.
    EXPECT_EQ(Import("[HKEY_NOWHERE\\a]\n\"v\"=dword:1\n[HKEY_USERS\\b\n\"v\"=dword:1\n"), Log{});
}

// Strings are stored without a closing NUL, while multi_sz puts one behind each string and one
// more at the end. Numbers go in low byte first, so 1A gives 1a 00 00 00, and nine digits, too
// many for 32 bits, give ff ff ff ff. Byte lists keep the low byte of each entry and skip empty
// ones: 1ff,,2 gives ff 02. The type stays 3 even for hex(7).
TEST(RegistryImportTest, ValueForms) {
    struct Case {
        std::string_view line;
        std::string expected; // empty: nothing stored
    };
    const Case cases[] = {
        {"\"S\" = \"text\"", "set S type 1 : 74 00 65 00 78 00 74 00"},
        {"\"S\" = \"  padded\"", "set S type 1 : 70 00 61 00 64 00 64 00 65 00 64 00"},
        {"\"D\" = dword:1A", "set D type 4 : 1a 00 00 00"},
        {"\"D\"=DWORD: 0x00010002 trailing", "set D type 4 : 02 00 01 00"},
        {"\"D\" = dword:123456789", "set D type 4 : ff ff ff ff"},
        {"\"H\" = hex(7):41,00", "set H type 3 : 41 00"},
        {"\"H\" = hex:1ff,,2", "set H type 3 : ff 02"},
        // The export's wrapped byte list: only its first line, the "\" reads as 0.
        {"\"H\" = hex:01,02,\\", "set H type 3 : 01 02 00"},
        {"\"M\" = multi_sz:\"ab\",\"c\"", "set M type 7 : 61 00 62 00 00 00 63 00 00 00 00 00"},
        {"\"M\" = multi_sz:\"lone,\"ok\"", "set M type 7 : 6f 00 6b 00 00 00 00 00"},
        {"\"  Spaced\" = dword:2", "set Spaced type 4 : 02 00 00 00"},
        // Malformed lines are skipped.
        {"\"S\" = \"cut;here\"", ""},
        {"\"S\" = \"unclosed", ""},
        {"\"S\" = \"\"", ""},
        {"\"\" = dword:1", ""},
        {"\"   \" = dword:1", ""},
        {"\"S\" dword:1", ""},
        {"\"S\" =   ", ""},
        {"\"D\" = dword", ""},
        {"\"H\" = hex", ""},
        {"\"H\" = hex:", ""},
        {"\"M\" = multi_sz:plain,'x'", ""},
        {"\"X\" = 42", ""},
        {"@ = \"unnamed\"", ""},
    };
    // Each line gets its own section and text, so a malformed one cannot affect the next case. The
    // open and close lines are expected even when nothing is stored.
    for (const Case& c : cases) {
        std::string text = "[HKEY_CURRENT_USER\\K]\r\n" + std::string(c.line) + "\r\n";
        Log expected{"open 80000001 K"};
        if (!c.expected.empty()) {
            expected.push_back(c.expected);
        }
        expected.push_back("close");
        EXPECT_EQ(Import(text), expected) << c.line;
    }
}

// Leading blanks and text behind a semicolon are ignored, and a lone "\r" ends a line as well. The
// line holding just "x" is dropped without closing the current key.
TEST(RegistryImportTest, LineRules) {
    // Comments, blank and one-character lines, both line ends.
    EXPECT_EQ(Import("; a comment\r\n\r\n  [HKEY_USERS\\K] ; note\n x\n\t\"v\" = dword:3 ; c\r"),
              (Log{"open 80000003 K", "set v type 4 : 03 00 00 00", "close"}));
    // Text after a NUL byte is not read.
    std::string withNul("[HKEY_USERS\\K]\n\"a\"=dword:1\n", 27);
    // The lengths 27 and 13 are given because a plain literal would end at its first NUL. The
    // value "b" behind the NUL must not appear in the log.
    withNul += std::string("\0\"b\"=dword:2\n", 13);
    EXPECT_EQ(Import(withNul), (Log{"open 80000003 K", "set a type 4 : 01 00 00 00", "close"}));
    // Lines longer than the import's line limit are skipped.
    std::string longLine = "\"L\" = \"" + std::string(kImportLineUnits, 'x') + "\"";
    // The name and quotes come on top of kImportLineUnits characters, so the line is too long
    // whatever the limit is. The key around it is still opened and closed.
    EXPECT_EQ(Import("[HKEY_USERS\\K]\n" + longLine + "\n"), (Log{"open 80000003 K", "close"}));
}

// The euro sign is U+20AC in UTF-16, stored low byte first as ac 20.
TEST(RegistryImportTest, AnsiTextBecomesUtf16) {
    // 0x80 is the euro sign in Windows-1252.
    EXPECT_EQ(Import("[HKEY_USERS\\K]\n\"E\" = \"\x80\"\n"),
              (Log{"open 80000003 K", "set E type 1 : ac 20", "close"}));
}

// The log ends after the refused open: no value is set, and there is no "close" for a key that was
// not opened.
TEST(RegistryImportTest, AKeyThatCannotBeCreatedTakesNoValues) {
    EXPECT_EQ(Import("[HKEY_USERS\\K]\n\"v\"=dword:1\n", /*canOpen=*/false),
              (Log{"open 80000003 K"}));
}

} // namespace
} // namespace kinglet::agent
