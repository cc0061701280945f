#include "kinglet/profile/profile_binary.h"
#include "kinglet/profile/profile_file.h"
#include "kinglet/settings/app_settings.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace kinglet::shell {
namespace {

using testing::ReadText;
using testing::TempFolder;
using testing::WriteText;

TEST(AppSettings, FirstStartUsesDefaultsAndSavesACompleteSection) {
    TempFolder folder;
    // The folder is new and the file does not exist yet, so each read has to fall back to its
    // default.
    PrivateProfileFile profile(folder.Path() / "kingletpc.ini");
    AppSettings settings;
    settings.autoRefresh = 0; // anything loaded must overwrite this
    LoadSettings(profile, settings);

    EXPECT_EQ(settings.defaultView, 0);
    EXPECT_EQ(settings.autoRefresh, 1);
    EXPECT_EQ(settings.updateSpeedMs, 2000);
    EXPECT_EQ(settings.showToolbarText, 0);
    EXPECT_EQ(settings.cpuArchitecture, 5);
    EXPECT_TRUE(settings.pathMappings.empty());

    ASSERT_TRUE(SaveSettings(profile, settings));
    // Comparing the whole text pins the order of the writes in SaveSettings and the exact key
    // spellings. Empty strings and an empty mapping still get a line of their own.
    EXPECT_EQ(ReadText(profile.Path()), "[Common]\n"
                                        "Symbol Path=\n"
                                        "Source Path=\n"
                                        "Auto Refresh=1\n"
                                        "Show Toolbar Text=0\n"
                                        "Launch Client=1\n"
                                        "View Global Memory=0\n"
                                        "Default View=0\n"
                                        "Auto Save=1\n"
                                        "Update Speed=2000\n"
                                        "Validated Symobls=1\n"
                                        "CPU Architecutre=5\n"
                                        "Path Mapping=\n");
}

TEST(AppSettings, HandSetValuesSurviveALoadAndSave) {
    TempFolder folder;
    const auto path = folder.Path() / "kingletpc.ini";
    // 65536 is 0x10000, whose low 16 bits are 0. The symbol path has blanks at both ends, which
    // reading trims, and a semicolon inside, which must stay because only the mapping text is
    // split there.
    WriteText(path, "[Common]\n"
                    "Update Speed=750\n"
                    "CPU Architecutre=65536\n"
                    "Symbol Path=  /sym;/more  \n"
                    "Path Mapping=c:\\build,d:\\src;\n"
                    "\n"
                    "[Processes]\n"
                    "Columns=AAAA\n");
    PrivateProfileFile profile(path);
    AppSettings settings;
    LoadSettings(profile, settings);
    EXPECT_EQ(settings.updateSpeedMs, 750);
    EXPECT_EQ(settings.cpuArchitecture, 0); // kept in 16 bits
    EXPECT_EQ(settings.symbolPath, "/sym;/more");
    EXPECT_EQ(settings.pathMappings, (PathMappings{{"c:\\build", "d:\\src"}}));

    ASSERT_TRUE(SaveSettings(profile, settings));
    // Starts with an empty map, so the mappings compared below can only have come from the file.
    AppSettings reloaded;
    LoadSettings(profile, reloaded);
    EXPECT_EQ(reloaded.updateSpeedMs, 750);
    EXPECT_EQ(reloaded.pathMappings, settings.pathMappings);
    // The other sections of the file are left alone.
    EXPECT_NE(ReadText(path).find("\n\n[Processes]\nColumns=AAAA\n"), std::string::npos);
}

TEST(AppSettings, ReplyTimeoutIsReadFromTheProfileAndKeptThroughASave) {
    struct Case {
        const char* line;
        int32_t seconds;
    } cases[] = {
        {"", 30},                   // no key: the default
        {"Reply Timeout=5\n", 5},   // a shorter wait
        {"Reply Timeout=0\n", 0},   // waits without end
        {"Reply Timeout=-3\n", 30}, // no wait is negative: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempFolder folder;
        const auto path = folder.Path() / "kingletpc.ini";
        WriteText(path, std::string("[Common]\n") + c.line);
        PrivateProfileFile profile(path);
        AppSettings settings;
        LoadSettings(profile, settings);
        EXPECT_EQ(settings.replyTimeoutSeconds, c.seconds);

        // A save writes the section's own keys and leaves the hand-set one.
        ASSERT_TRUE(SaveSettings(profile, settings));
        AppSettings reloaded;
        LoadSettings(profile, reloaded);
        EXPECT_EQ(reloaded.replyTimeoutSeconds, c.seconds);
        EXPECT_EQ(ReadText(path).find("Reply Timeout") != std::string::npos, *c.line != '\0');
    }
}

TEST(PathMappingText, ParsesEntriesAsTheSettingIsWritten) {
    struct Case {
        const char* text;
        PathMappings expected;
    };
    // The further cases cover keys that differ only in letter case and stay apart, a repeated key
    // whose last value wins, a value that keeps its commas, and an empty key, which is dropped
    // while an empty value is kept.
    const Case cases[] = {
        // An empty entry, one without comma, one with blanks, a tail without semicolon.
        {"a,b;;x;c , d ;tail", {{"a", "b"}, {"c", "d"}}},
        {"Src,one;src,two;", {{"Src", "one"}, {"src", "two"}}},
        {"k,first;k,second;", {{"k", "second"}}},
        {"k,v,with,commas;", {{"k", "v,with,commas"}}},
        {" ,empty key;k,;", {{"k", ""}}},
        {"x;k,v;", {{"k", "v"}}},
        {"no semicolon,at all", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        PathMappings mappings;
        ParsePathMappings(c.text, mappings);
        // The failure message identifies the case by the length of its text.
        EXPECT_EQ(mappings, c.expected) << std::string(c.text).size();
    }
}

TEST(PathMappingText, FormatsInKeyOrderAndMergesOnLoad) {
    // Listed out of order on purpose of the check: the map sorts its keys, so "c:\\build" is
    // written before "z:\\b".
    const PathMappings mappings{{"z:\\b", "/y"}, {"c:\\build", "d:\\src"}};
    EXPECT_EQ(FormatPathMappings(mappings), "c:\\build,d:\\src;z:\\b,/y;");
    EXPECT_EQ(FormatPathMappings({}), "");

    // Covers the three outcomes of a merge: "keep" is not in the text and stays, "c:\\build" is
    // overwritten, and "z:\\b" is added.
    PathMappings merged{{"keep", "me"}, {"c:\\build", "old"}};
    ParsePathMappings(FormatPathMappings(mappings), merged);
    EXPECT_EQ(merged, (PathMappings{{"c:\\build", "d:\\src"}, {"keep", "me"}, {"z:\\b", "/y"}}));
}

// Each byte becomes two letters, 'A' plus the nibble, low nibble first: 0x3C has the low nibble
// 12, 'M', and the high nibble 3, 'D'. The check byte is the sum of the bytes modulo 256, coded
// the same way at the end.
TEST(ProfileBinary, EncodesLetterPairsWithACheckByte) {
    const uint8_t bytes[] = {0x3C, 0x00, 0xFF};
    // 0x3C "MD", 0x00 "AA", 0xFF "PP", check (0x3C + 0xFF) & 0xFF = 0x3B "LD".
    EXPECT_EQ(EncodeProfileBinary(bytes, 3), "MDAAPPLD");
    // No bytes sum to 0, so the check byte "AA" is all that is written.
    EXPECT_EQ(EncodeProfileBinary(nullptr, 0), "AA");
    EXPECT_EQ(DecodeProfileBinary("MDAAPPLD"), (std::vector<uint8_t>{0x3C, 0x00, 0xFF}));
}

TEST(ProfileBinary, RejectsTamperedOrMalformedText) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The letters run from 'A' for 0 to 'P' for 15. "LE" decodes to 0x4B where the bytes sum to
    // 0x3B, and "BA" to 1 where an empty value needs 0.
    const Case cases[] = {
        {"AA", true},        // the check byte alone, 0: an empty value
        {"BA", false},       // the check byte alone, not 0
        {"MDAAPPLE", false}, // last letter pair altered
        {"MDAAPPL", false},  // odd length
        {"MDAAPQLD", false}, // Q is not a nibble letter
        {"mdAAPPLD", false}, // lower case
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeProfileBinary(c.text).has_value(), c.valid) << std::string(c.text).size();
}

TEST(ProfileBinary, TamperedValueInTheFileIsRejectedAsAWhole) {
    TempFolder folder;
    PrivateProfileFile profile(folder.Path() / "kingletpc.ini");
    const uint8_t layout[] = {1, 2, 3, 200};
    ASSERT_TRUE(profile.WriteBinary("Threads", "Columns", layout, sizeof layout));
    std::vector<uint8_t> read;
    ASSERT_TRUE(profile.GetBinary("Threads", "Columns", read));
    EXPECT_EQ(read, std::vector<uint8_t>(std::begin(layout), std::end(layout)));

    std::string text = ReadText(profile.Path());
    // The file ends in a line break and this value is its only entry, so the character before the
    // break belongs to the value.
    const size_t last = text.rfind('\n') - 1; // the last letter of the value
    // Both replacements are valid nibble letters, so the check byte has to catch the change, not
    // the test for allowed letters.
    text[last] = text[last] == 'A' ? 'B' : 'A';
    WriteText(profile.Path(), text);
    // read still holds the four bytes of the successful call, so finding it empty afterwards shows
    // that a rejected value clears the output.
    EXPECT_FALSE(profile.GetBinary("Threads", "Columns", read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(profile.GetBinary("Threads", "Missing", read));
}

} // namespace
} // namespace kinglet::shell
