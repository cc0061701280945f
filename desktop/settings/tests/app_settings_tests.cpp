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
    EXPECT_EQ(settings.symbolPath, L"/sym;/more");
    EXPECT_EQ(settings.pathMappings, (PathMappings{{L"c:\\build", L"d:\\src"}}));

    ASSERT_TRUE(SaveSettings(profile, settings));
    AppSettings reloaded;
    LoadSettings(profile, reloaded);
    EXPECT_EQ(reloaded.updateSpeedMs, 750);
    EXPECT_EQ(reloaded.pathMappings, settings.pathMappings);
    // The other sections of the file are left alone.
    EXPECT_NE(ReadText(path).find("\n\n[Processes]\nColumns=AAAA\n"), std::string::npos);
}

TEST(PathMappingText, ParsesEntriesAsTheSettingIsWritten) {
    struct Case {
        const wchar_t* text;
        PathMappings expected;
    };
    const Case cases[] = {
        // An empty entry, one without comma, one with blanks, a tail without semicolon.
        {L"a,b;;x;c , d ;tail", {{L"a", L"b"}, {L"c", L"d"}}},
        {L"Src,one;src,two;", {{L"Src", L"one"}, {L"src", L"two"}}},
        {L"k,first;k,second;", {{L"k", L"second"}}},
        {L"k,v,with,commas;", {{L"k", L"v,with,commas"}}},
        {L" ,empty key;k,;", {{L"k", L""}}},
        {L"x;k,v;", {{L"k", L"v"}}},
        {L"no semicolon,at all", {}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        PathMappings mappings;
        ParsePathMappings(c.text, mappings);
        EXPECT_EQ(mappings, c.expected) << std::wstring(c.text).size();
    }
}

TEST(PathMappingText, FormatsInKeyOrderAndMergesOnLoad) {
    const PathMappings mappings{{L"z:\\b", L"/y"}, {L"c:\\build", L"d:\\src"}};
    EXPECT_EQ(FormatPathMappings(mappings), L"c:\\build,d:\\src;z:\\b,/y;");
    EXPECT_EQ(FormatPathMappings({}), L"");

    PathMappings merged{{L"keep", L"me"}, {L"c:\\build", L"old"}};
    ParsePathMappings(FormatPathMappings(mappings), merged);
    EXPECT_EQ(merged,
              (PathMappings{{L"c:\\build", L"d:\\src"}, {L"keep", L"me"}, {L"z:\\b", L"/y"}}));
}

TEST(ProfileBinary, EncodesLetterPairsWithACheckByte) {
    const uint8_t bytes[] = {0x3C, 0x00, 0xFF};
    // 0x3C "MD", 0x00 "AA", 0xFF "PP", check (0x3C + 0xFF) & 0xFF = 0x3B "LD".
    EXPECT_EQ(EncodeProfileBinary(bytes, 3), L"MDAAPPLD");
    EXPECT_EQ(EncodeProfileBinary(nullptr, 0), L"AA");
    EXPECT_EQ(DecodeProfileBinary(L"MDAAPPLD"), (std::vector<uint8_t>{0x3C, 0x00, 0xFF}));
}

TEST(ProfileBinary, RejectsTamperedOrMalformedText) {
    struct Case {
        const wchar_t* text;
        bool valid;
    };
    const Case cases[] = {
        {L"AA", true},        // the check byte alone, 0: an empty value
        {L"BA", false},       // the check byte alone, not 0
        {L"MDAAPPLE", false}, // last letter pair altered
        {L"MDAAPPL", false},  // odd length
        {L"MDAAPQLD", false}, // Q is not a nibble letter
        {L"mdAAPPLD", false}, // lower case
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeProfileBinary(c.text).has_value(), c.valid) << std::wstring(c.text).size();
}

TEST(ProfileBinary, TamperedValueInTheFileIsRejectedAsAWhole) {
    TempFolder folder;
    PrivateProfileFile profile(folder.Path() / "kingletpc.ini");
    const uint8_t layout[] = {1, 2, 3, 200};
    ASSERT_TRUE(profile.WriteBinary(L"Threads", L"Columns", layout, sizeof layout));
    std::vector<uint8_t> read;
    ASSERT_TRUE(profile.GetBinary(L"Threads", L"Columns", read));
    EXPECT_EQ(read, std::vector<uint8_t>(std::begin(layout), std::end(layout)));

    std::string text = ReadText(profile.Path());
    const size_t last = text.rfind('\n') - 1; // the last letter of the value
    text[last] = text[last] == 'A' ? 'B' : 'A';
    WriteText(profile.Path(), text);
    EXPECT_FALSE(profile.GetBinary(L"Threads", L"Columns", read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(profile.GetBinary(L"Threads", L"Missing", read));
}

} // namespace
} // namespace kinglet::shell
