#include "kinglet/protocol/module_record.h"
#include "kinglet/protocol/text.h"

#include <array>
#include <gtest/gtest.h>
#include <string>

namespace kinglet::protocol {
namespace {

TEST(WireText, UnterminatedFieldIsReadWithinItsWidth) {
    // Module name (text[260] at 32) filled to the brim, the next field non-zero.
    ModuleRecord record;
    // The units are stored one by one because the text writer keeps the last unit for a NUL and so
    // can't fill a field completely. The name ends at 32 + 520 = 552, directly before ExePath,
    // whose text a read without a limit would run into.
    for (uint32_t i = 0; i < 260; ++i) {
        StoreLE<char16_t>(record.ref().mutable_data() + 32 + 2 * i, u'M');
    }
    record.ref().SetExePath(u"\\Windows\\next.dll");
    const WireText name = record.view().ModuleName();
    EXPECT_EQ(name.size(), 260u);
    EXPECT_EQ(name.ToU16String(), std::u16string(260, u'M'));
    EXPECT_TRUE(record.view().ExePath() == u"\\Windows\\next.dll");
}

TEST(WireText, WritingCutsToLeaveTheNulAndClearsTheRest) {
    std::array<std::byte, 8> field;
    field.fill(std::byte{0xFF});
    EXPECT_EQ(WriteTextField(field.data(), 4, u"abcdef"), 3u);
    EXPECT_TRUE(WireText::Within(field.data(), 4) == u"abc");
    EXPECT_EQ(field[6], std::byte{0});
    EXPECT_EQ(field[7], std::byte{0});

    // Filling with 0xFF again makes sure that the zeros found below come from this shorter write.
    field.fill(std::byte{0xFF});
    WriteTextField(field.data(), 4, u"a");
    for (std::size_t i = 2; i < field.size(); ++i) {
        EXPECT_EQ(field[i], std::byte{0}) << i;
    }
}

TEST(WireText, CopyToStopsAtTheSmallerOfTextAndBuffer) {
    std::array<std::byte, 10> field{};
    WriteTextField(field.data(), 5, u"wxyz");
    std::array<char16_t, 2> small{};
    // CopyTo fills the whole buffer and adds no NUL: with room for two units it copies w and x.
    // Callers have to use the returned count.
    EXPECT_EQ(WireText::Within(field.data(), 5).CopyTo(small), 2u);
    EXPECT_EQ(small[1], u'x');
    EXPECT_EQ(BoundedLength(u"ab\0cd", 5), 2u);
    EXPECT_EQ(BoundedLength(u"abcd", 3), 3u);
}

TEST(Utf, ConvertsBothWaysIncludingSurrogatePairs) {
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"HKEY_LOCAL_MACHINE", u"HKEY_LOCAL_MACHINE"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
    // In the cases below, each byte that can't be part of a valid sequence gives its own U+FFFD,
    // so the encoded surrogate gives three.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");                     // cut off at the end
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");           // overlong
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"); // encoded surrogate
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(Utf, ValidUtf8RepairsAndCutsWholeCharacters) {
    const struct {
        std::string text;
        std::size_t maxCharacters;
        std::string expected;
    } cases[] = {
        {"caf\xC3\xA9", std::string::npos, "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         std::string::npos,
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC0\xAF", std::string::npos, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3\xA9\xF0\x9F\x98\x80x", 2, "\xC3\xA9\xF0\x9F\x98\x80"}, // code points, not bytes
        {"\xC3\xA9\xF0\x9F\x98\x80x", 1, "\xC3\xA9"},
        {"abc", 0, ""},
        {"abcdef", 3, "abc"}, // a run of ASCII cut, and whole
        {"abcdef", std::string::npos, "abcdef"},
        {"ab\xC3\xA9", 2, "ab"}, // ASCII, then a character past the cut or within it
        {"ab\xC3\xA9", 3, "ab\xC3\xA9"},
        {"ab\xC3", std::string::npos, "ab\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidUtf8(c.text, c.maxCharacters), c.expected)
            << c.text << " " << c.maxCharacters;
    }
}

// Byte 0x81 has no character in the code page and maps to the control U+0081, which keeps the
// mapping reversible. From 0xA0 on, byte and unit have the same value.
TEST(Cp1252, MapsTheHighControlsAndLatin1) {
    const struct {
        unsigned char byte;
        char16_t unit;
    } cases[] = {
        {0x41, u'A'},      {0x80, u'\u20AC'}, {0x81, u'\u0081'},
        {0x8A, u'\u0160'}, {0x99, u'\u2122'}, {0x9F, u'\u0178'},
        {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
    };
    for (const auto& c : cases) {
        const std::string ansi(1, static_cast<char>(c.byte));
        EXPECT_EQ(Cp1252ToUtf16(ansi), std::u16string(1, c.unit)) << int(c.byte);
        EXPECT_EQ(Utf16ToCp1252(std::u16string(1, c.unit)), ansi) << int(c.byte);
    }
}

TEST(Cp1252, EveryByteSurvivesARoundTripAndOthersAreReplaced) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
    EXPECT_EQ(Utf16ToCp1252(u"\u4E2D\u0100x"), "??x");
    EXPECT_EQ(Utf16ToCp1252(u"\u4E2D", '_'), "_");
}

// Upper and lower case differ by 0x20 in both ranges, as in E9 and C9, but so do pairs that aren't
// letters of one case, such as F7 and D7. The cases pin down these exceptions.
TEST(DeviceName, FoldsAsciiAndLatin1LettersOnly) {
    struct Case {
        std::u16string_view a;
        std::u16string_view b;
        bool same;
    } cases[] = {
        {u"toolhelp.dll", u"TOOLHELP.DLL", true},
        {u"D\u00E9p\u00F4t", u"D\u00C9P\u00D4T", true}, // é ô against É Ô
        {u"\u00FFx", u"\u00DFx", false},                // ÿ is no ß: only E0..FE fold
        {u"\u00F7", u"\u00D7", false},                  // division and multiplication signs
        {u"@[", u"`{", false},         // punctuation one case bit apart stays apart
        {u"\u0101", u"\u0100", false}, // beyond Latin-1
        {u"abc", u"abcd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsDeviceName(c.a, c.b), c.same) << Utf16ToUtf8(c.a);
    }
    EXPECT_EQ(FoldDeviceName(u"\u00FCber_a"), u"\u00DCBER_A");
    EXPECT_TRUE(StartsWithDeviceName(u"HKEY_Local_Machine\\Comm", u"hkey_local_machine"));
    EXPECT_FALSE(StartsWithDeviceName(u"HKEY", u"hkey_local_machine"));
}

} // namespace
} // namespace kinglet::protocol
