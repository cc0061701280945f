/*
 * Covers the registry's text form from parsing to disk. ApplyRegistryText merges text into a
 * registry and returns the lines it could not read, WriteRegistryText produces text that reads
 * back as an equal registry, and DecodeRegistryFile brings differently encoded files to UTF-8.
 * LoadPcRegistry and SavePcRegistry are then tried on real files in a temporary folder. Damaged
 * lines are reported beside a usable result, whereas a path that cannot be read or written fails
 * as a whole.
 */
#include "kinglet/devtools/pc_registry_file.h"
#include "kinglet/devtools/pc_registry_text.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace kinglet::devtools {
namespace {

using enum RegistryRoot;
using shell::testing::ReadText;
using shell::testing::TempFolder;
using shell::testing::WriteText;

// Holds the variations a reader must accept: CRLF line ends, a comment, spaces around "=", escaped
// quotes and backslashes, the default value "@", hex bytes continued on a second line, and both
// long and short root names. The hex(1) value is a string given as UTF-16 bytes.
constexpr char kToolsText[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; tools of the PC\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\CEStudio\\4.0\\evc\\Tools]\r\n"
    "\"MenuName#0\"=\"Remote \\\"Zoom\\\"\"\r\n"
    "\"PathName#0\" = \"C:\\\\Tools\\\\zoom.exe\"\r\n"
    "@=\"default\"\r\n"
    "\"Count\"=dword:1F\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  ff\r\n"
    "\"Paths\"=hex(7):41,00,00,00\r\n"
    "\"Text\"=hex(1):41,00,e9,00,00,00\r\n"
    "[HKLM\\SOFTWARE\\Microsoft\\Platform Builder\\4.2\\Tools]\r\n";

TEST(PcRegistryText, ReadsEveryValueFormAndWritesItBackTheSame) {
    PcRegistry registry;
    EXPECT_TRUE(ApplyRegistryText(kToolsText, registry).empty());
    // The case differs from the text on purpose: keys and value names are found whatever their
    // case, while the written text below keeps the original spelling.
    const std::string tools = "software\\MICROSOFT\\cestudio\\4.0\\EVC\\tools";
    EXPECT_EQ(registry.StringValue(CurrentUser, tools, "menuname#0"), "Remote \"Zoom\"");
    EXPECT_EQ(registry.StringValue(CurrentUser, tools, "PathName#0"), "C:\\Tools\\zoom.exe");
    EXPECT_EQ(registry.StringValue(CurrentUser, tools, ""), "default");
    EXPECT_EQ(registry.StringValue(CurrentUser, tools, "Count"), std::nullopt); // not a string
    EXPECT_EQ(registry.StringValue(CurrentUser, tools, "Text"), "A\u00e9");
    const PcRegistryKey* key = registry.FindKey(CurrentUser, tools);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(*key->FindValue("Count"), PcRegistryValue::Dword(0x1F));
    // The first argument is the registry type number: plain "hex:" means type 3, and "hex(7)"
    // carries its type in the parentheses.
    EXPECT_EQ(*key->FindValue("Blob"), PcRegistryValue::Bytes(3, {1, 2, 0xff}));
    EXPECT_EQ(*key->FindValue("Paths"), PcRegistryValue::Bytes(7, {0x41, 0, 0, 0}));
    EXPECT_TRUE(registry.HasKey(LocalMachine, "SOFTWARE\\Microsoft\\Platform Builder\\4.2\\Tools"));
    // Creating the deep key also created its parents, and only direct children are named, so "4.2"
    // does not appear.
    EXPECT_EQ(registry.SubkeyNames(LocalMachine, "Software\\Microsoft"),
              std::vector<std::string>{"Platform Builder"});

    const std::string written = WriteRegistryText(registry);
    // The writer uses one form whatever was read: LF line ends, no spaces around "=", dwords as
    // eight lower-case digits (1F becomes 0000001f), hex on one line, and the hex(1) string as
    // quoted text.
    EXPECT_NE(written.find("[HKEY_CURRENT_USER\\Software\\Microsoft\\CEStudio\\4.0\\evc\\Tools]\n"
                           "\"MenuName#0\"=\"Remote \\\"Zoom\\\"\"\n"
                           "\"PathName#0\"=\"C:\\\\Tools\\\\zoom.exe\"\n"
                           "@=\"default\"\n"
                           "\"Count\"=dword:0000001f\n"
                           "\"Blob\"=hex:01,02,ff\n"
                           "\"Paths\"=hex(7):41,00,00,00\n"
                           "\"Text\"=\"A\u00e9\"\n"),
              std::string::npos)
        << written;
    PcRegistry again;
    EXPECT_TRUE(ApplyRegistryText(written, again).empty());
    EXPECT_EQ(again, registry);
}

TEST(PcRegistryText, MergesDeletesAndReportsTheLinesItCannotRead) {
    PcRegistry registry;
    ASSERT_TRUE(ApplyRegistryText(kToolsText, registry).empty());
    const auto errors = ApplyRegistryText("[HKCU\\Software\\Microsoft\\CEStudio\\4.0\\evc\\Tools]\n"
                                          "\"MenuName#0\"=-\n"
                                          "\"New\"=\"n\"\n"
                                          "\"Bad\"=dword:123456789\n"
                                          "\"Half\"=\"open\n"
                                          "[HKEY_NOWHERE\\X]\n"
                                          "\"Orphan\"=\"o\"\n"
                                          "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\n"
                                          "just words\n",
                                          registry);
    std::vector<size_t> lines;
    for (const auto& error : errors) {
        lines.push_back(error.line);
    }
    EXPECT_EQ(lines, (std::vector<size_t>{4, 5, 6, 7, 9}));
    const std::string tools = "Software\\Microsoft\\CEStudio\\4.0\\evc\\Tools";
    EXPECT_EQ(registry.StringValue(CurrentUser, tools, "MenuName#0"), std::nullopt);
    EXPECT_EQ(registry.StringValue(CurrentUser, tools, "New"), "n");
    EXPECT_EQ(registry.StringValue(CurrentUser, tools, "PathName#0"), "C:\\Tools\\zoom.exe");
    // "[-key]" removes the key together with everything below it, here Platform Builder, but
    // leaves the parent.
    EXPECT_FALSE(registry.HasKey(LocalMachine, "SOFTWARE\\Microsoft"));
    EXPECT_TRUE(registry.HasKey(LocalMachine, "SOFTWARE"));
}

TEST(PcRegistryText, DecodesTheEditorsFileEncodings) {
    const std::string utf8 = "[HKCU\\A]\n\"T\"=\"\xC3\xA9\"\n";
    std::string utf16 = "\xFF\xFE";
    // A zero byte after each character gives little-endian UTF-16, since all of them, 0xE9
    // included, lie below 256.
    for (char c : std::string("[HKCU\\A]\n\"T\"=\"\xE9\"\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    // The lone 0xE9 followed by a quote is not valid UTF-8, which is what tells this text from the
    // first one when there is no byte order mark.
    const std::string cp1252 = "[HKCU\\A]\n\"T\"=\"\xE9\"\n";
    for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8, utf16, cp1252}) {
        EXPECT_EQ(DecodeRegistryFile(bytes), utf8);
    }
}

TEST(PcRegistryFile, KeepsTheRegistryInTheUsersConfigurationFolder) {
    TempFolder folder;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the text that getenv returned. Afterwards `saved`
    // serves only to tell an unset variable from an empty one.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    const auto path = PcRegistryPath();
    saved ? ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(path, folder.Path() / "kinglet" / "pc-registry.reg");

    std::string error;
    // A file that does not exist yet loads as an empty registry, not as an error.
    const auto empty = LoadPcRegistry(path, error);
    ASSERT_TRUE(empty.has_value()) << error;
    EXPECT_EQ(empty->registry, PcRegistry());

    PcRegistry registry;
    ASSERT_TRUE(ApplyRegistryText(kToolsText, registry).empty());
    ASSERT_TRUE(SavePcRegistry(path, registry, error)) << error;
    EXPECT_TRUE(ReadText(path).starts_with("Windows Registry Editor Version 5.00\n"));
    const auto loaded = LoadPcRegistry(path, error);
    ASSERT_TRUE(loaded.has_value()) << error;
    EXPECT_TRUE(loaded->errors.empty());
    EXPECT_EQ(loaded->registry, registry);

    WriteText(path, "[HKCU\\A]\nnonsense\n\"T\"=\"t\"\n");
    const auto damaged = LoadPcRegistry(path, error);
    ASSERT_TRUE(damaged.has_value());
    ASSERT_EQ(damaged->errors.size(), 1u);
    EXPECT_EQ(damaged->errors[0].line, 2u);
    EXPECT_EQ(damaged->registry.StringValue(CurrentUser, "A", "T"), "t");

    // A folder in the file's place does exist but cannot be read as a file, so here loading fails
    // instead of giving an empty registry.
    std::filesystem::create_directory(folder.Path() / "dir.reg");
    EXPECT_FALSE(LoadPcRegistry(folder.Path() / "dir.reg", error).has_value());
    EXPECT_FALSE(SavePcRegistry(folder.Path() / "dir.reg", registry, error));
}

} // namespace
} // namespace kinglet::devtools
