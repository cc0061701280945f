/*
 * Pins the exact UTF-16 text produced for registry keys, values and byte lists, down to spaces,
 * trailing commas and CRLF ends. Two helpers build raw value data, which the tests pass to the
 * formatting functions and compare with literal strings or break positions. The tests share no
 * state, so they can run in any order.
 */
#include "registry_text.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace kinglet::agent {
namespace {

using namespace std::literals;

// Byte i holds i, so a byte's text reveals its index; the values wrap to 0 after 255.
std::vector<uint8_t> Counting(std::size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    for (char16_t unit : text) {
        // Low byte first: u"x" becomes 78 00. The terminator is added only if the view includes
        // it.
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// An empty path must leave no trailing backslash. Only the section line, not the starting line,
// opens with a CRLF.
TEST(RegistryTextTest, StartingLineNamesTheRootAloneOrWithThePath) {
    EXPECT_EQ(StartingLine(StartingPath(u"HKEY_CURRENT_USER", u"")), u"[HKEY_CURRENT_USER]\r\n");
    EXPECT_EQ(StartingLine(StartingPath(u"HKEY_LOCAL_MACHINE", u"Drivers\\Active")),
              u"[HKEY_LOCAL_MACHINE\\Drivers\\Active]\r\n");
    EXPECT_EQ(SectionLine(u"HKEY_USERS\\a\\b"), u"\r\n[HKEY_USERS\\a\\b]\r\n");
    EXPECT_EQ(ErrorText(), u"\r\nError\r\n");
}

TEST(RegistryTextTest, ValueLinesByType) {
    struct Case {
        std::u16string_view name;
        uint32_t type;
        std::vector<uint8_t> data;
        std::u16string_view expected;
    };
    // The sv suffix keeps embedded nulls, which a plain literal would lose on conversion. Type 1
    // text stops at the first null, dwords are read little-endian (1A 00 00 80 gives 8000001a),
    // and the type in parentheses is decimal.
    const Case cases[] = {
        {u"", 1, Utf16Bytes(u"x\0"sv), u"@ = \"x\"\r\n"},
        {u"Name", 1, Utf16Bytes(u"Norvane\0junk"sv), u"\"Name\" = \"Norvane\"\r\n"},
        {u"Count", 4, {0x1A, 0, 0, 0x80}, u"\"Count\" = dword:8000001a\r\n"},
        {u"Bin", 3, {0x00, 0xAB}, u"\"Bin\" = hex:00,ab,\r\n"},
        {u"Empty", 3, {}, u"\"Empty\" = hex:\r\n"},
        {u"Path", 2, {0x41, 0x00}, u"\"Path\" = hex(2):41,00,\r\n"},
        {u"List", 7, {0x41, 0, 0, 0}, u"\"List\" = hex(7):41,00,00,00,\r\n"},
        // Types without a text of their own get the typed byte form too.
        {u"None", 0, {0x01}, u"\"None\" = hex(0):01,\r\n"},
        {u"Link", 6, {0x02}, u"\"Link\" = hex(6):02,\r\n"},
        {u"Odd", 11, {0x03}, u"\"Odd\" = hex(11):03,\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueLine(c.name, c.type, c.data), c.expected) << "type " << c.type;
    }
}

TEST(RegistryTextTest, ByteListWrapsAfterTwentyTwoThenTwentyOneBytes) {
    std::u16string line22;
    for (int i = 0; i < 22; ++i) {
        line22 += u"00,";
    }
    // 22 bytes fill the first line exactly: no continuation.
    std::u16string twentyTwo = ByteList(std::vector<uint8_t>(22, 0));
    EXPECT_EQ(twentyTwo, line22 + u"\r\n");

    // 23 bytes break after the 22nd.
    std::u16string twentyThree = ByteList(std::vector<uint8_t>(23, 0));
    EXPECT_EQ(twentyThree, line22 + u"\\\r\n00,\r\n");

    // Further lines hold 21 bytes: breaks after indexes 21 and 42.
    std::u16string long44 = ByteList(Counting(44));
    std::size_t firstBreak = long44.find(u"\\\r\n");
    // Searching from one past the first break avoids finding it again.
    std::size_t secondBreak = long44.find(u"\\\r\n", firstBreak + 1);
    EXPECT_EQ(firstBreak, 22u * 3);
    // Each byte takes three characters, as does the break itself: 66 + 3 + 63 = 132.
    EXPECT_EQ(secondBreak, firstBreak + 3 + 21 * 3);
    // 22 + 21 = 43 bytes precede this break, leaving only index 43, hex 2b.
    EXPECT_EQ(long44.substr(secondBreak), u"\\\r\n2b,\r\n");
}

TEST(RegistryTextTest, LongValuesAreWrittenWhole) {
    std::vector<uint8_t> big(1000, 0xFF);
    std::u16string line = ValueLine(u"Big", 3, big);
    std::size_t bytesWritten = 0;
    // Counting whole "ff," items ignores the line breaks between them; a dropped or split item
    // would lower the total.
    for (std::size_t at = line.find(u"ff,"); at != std::u16string::npos;
         at = line.find(u"ff,", at + 3)) {
        ++bytesWritten;
    }
    EXPECT_EQ(bytesWritten, 1000u);
}

} // namespace
} // namespace kinglet::agent
