// The parser of the Drivers export text.
#include "kinglet/drivers/driver_registry.h"

#include <gtest/gtest.h>
#include <vector>

namespace kinglet::drivers {
namespace {

// Returns the key paths in map order, so a comparison with a list checks the order as well as the
// content.
std::vector<std::string> Names(const DriverKeys& keys) {
    std::vector<std::string> names;
    for (const auto& [name, values] : keys) {
        names.push_back(name);
    }
    return names;
}

// Keys out of alphabetical order, a folder key without "Dll", comments, CR LF
// and LF line ends, a loaded driver without "Key", and the last key offered.
constexpr char kExport[] = "[HKEY_LOCAL_MACHINE\\Drivers]\r\n"
                           "\"RootKey\" = \"Drivers\\BuiltIn\"\r\n"
                           "\r\n"
                           "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Serial]\r\n"
                           "\"Dll\" = \"serial.dll\"\r\n"
                           "\"Prefix\" = \"COM\" ; the port's prefix\r\n"
                           "\"FriendlyName\" = \"Serial; cable\"\r\n"
                           "  \"Index\"   =   dword:00000001  \r\n"
                           "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Storage]\n"
                           "\"Order\" = dword:00000004\n"
                           "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\02]\n"
                           "\"Key\" = \"Drivers\\BuiltIn\\Serial\"\n"
                           "\"Hnd\" = dword:00a3c0b0\n"
                           "\"Name\" = \"COM1:\"\n"
                           "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\03]\n"
                           "\"Name\" = \"XXX1:\"\n"
                           "; a comment line\n"
                           "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Audio]\n"
                           "\"Dll\" = \"wavedev.dll\"\n"
                           "\"Prefix\" = \"WAV\"\n"
                           "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Storage\\SDCard]\n"
                           "\"Dll\" = \"sdmemory.dll\"";

// Storage has only "Order" and is not offered, though SDCard below it is. SDCard also ends the
// text without a line end, so it appears only if the parser commits the last section.
TEST(DriverRegistry, OffersOnlyKeysWithADllValueInAlphabeticalOrder) {
    const DriversRegistry registry = ParseDriversExport(kExport);
    EXPECT_EQ(Names(registry.available),
              (std::vector<std::string>{"Drivers\\BuiltIn\\Audio", "Drivers\\BuiltIn\\Serial",
                                        "Drivers\\BuiltIn\\Storage\\SDCard"}));
    // Looked up in another spelling, which works because the map compares folded names.
    const DriverValues& serial = registry.available.at("drivers\\builtin\\SERIAL");
    EXPECT_EQ(serial.at("Dll"), "serial.dll");
    EXPECT_EQ(serial.at("prefix"), "COM");            // the comment after ";" is cut
    EXPECT_EQ(serial.at("FriendlyName"), "\"Serial"); // so is a value holding ";"
    EXPECT_EQ(serial.at("Index"), "dword:00000001");
    // "Dll", "Prefix", "FriendlyName" and "Index"; the spaces around the last one are trimmed.
    EXPECT_EQ(serial.size(), 4u);
}

// Section 03 has a "Name" but no "Key" and is dropped, which leaves 02 alone.
TEST(DriverRegistry, LoadedDriversNeedAKey) {
    const DriversRegistry registry = ParseDriversExport(kExport);
    ASSERT_EQ(Names(registry.active), (std::vector<std::string>{"Drivers\\Active\\02"}));
    const DriverValues& com1 = registry.active.at("Drivers\\Active\\02");
    // Comes from the section header and not from a value line; it stays text, with its leading
    // zero.
    EXPECT_EQ(com1.at("ActiveIndex"), "02");
    EXPECT_EQ(com1.at("Key"), "Drivers\\BuiltIn\\Serial");
    EXPECT_EQ(DeviceHandleOf(com1), 0x00a3c0b0u);
}

// Lines that cannot be used are skipped one by one, without spoiling the good lines around them.
TEST(DriverRegistry, LinesThatAreNotValuesOrHeadersAreIgnored) {
    struct Case {
        const char* what;
        const char* text;
        // The expected number of keys with a "Dll" value; no case has a loaded driver.
        std::size_t offered;
        std::size_t values; // of the offered driver "Drivers\X" when there is one
    };
    // A value counts only below a good header, so in the first three cases "Dll" belongs to no key
    // and nothing is offered. In the fourth, three bad lines are skipped and "Dll" is the one
    // value left. The key seen twice ends with one value, as its second section replaces both
    // values of the first.
    const Case cases[] = {
        {"values before any section", "\"Dll\" = \"a.dll\"\n[HKEY_LOCAL_MACHINE\\Drivers\\X]\n", 0,
         0},
        {"a header without ]", "[HKEY_LOCAL_MACHINE\\Drivers\\X\n\"Dll\" = \"a.dll\"\n", 0, 0},
        {"a header without a backslash", "[HKEY_LOCAL_MACHINE]\n\"Dll\" = \"a.dll\"\n", 0, 0},
        {"no closing quotation mark, no name, no =",
         "[HKEY_LOCAL_MACHINE\\Drivers\\X]\n\"Dll\" = \"a.dll\"\n\"Open = 1\n\"\" = 2\n\"Bare\"\n",
         1, 1},
        {"a string value without its closing mark stays as it stands",
         "[HKEY_LOCAL_MACHINE\\Drivers\\X]\n\"Dll\" = \"a.dll\n", 1, 1},
        {"a later value of the same name replaces the first",
         "[HKEY_LOCAL_MACHINE\\Drivers\\X]\n\"Dll\" = \"a.dll\"\n\"DLL\" = \"b.dll\"\n", 1, 1},
        {"a key seen twice keeps its last values",
         "[HKEY_LOCAL_MACHINE\\Drivers\\X]\n\"Dll\" = \"a.dll\"\n\"A\" = 1\n"
         "[HKEY_LOCAL_MACHINE\\Drivers\\X]\n\"Dll\" = \"b.dll\"\n",
         1, 1},
        {"nothing at all", "", 0, 0},
    };
    for (const Case& c : cases) {
        const DriversRegistry registry = ParseDriversExport(c.text);
        EXPECT_EQ(registry.available.size(), c.offered) << c.what;
        EXPECT_TRUE(registry.active.empty()) << c.what;
        // The key is looked up only when one is expected, as at() would throw for a missing key.
        if (c.offered == 1) {
            EXPECT_EQ(registry.available.at("Drivers\\X").size(), c.values) << c.what;
        }
    }
    // The table compares only counts, so the text is checked here: the opening quotation mark is
    // kept.
    EXPECT_EQ(ParseDriversExport("[HKEY_LOCAL_MACHINE\\Drivers\\X]\n\"Dll\" = \"a.dll\n")
                  .available.at("Drivers\\X")
                  .at("Dll"),
              "\"a.dll");
    // "DLL" and "Dll" are one name to the map, so the second line overwrites the first value.
    EXPECT_EQ(ParseDriversExport("[HKEY_LOCAL_MACHINE\\Drivers\\X]\n\"Dll\" = \"a.dll\"\n"
                                 "\"DLL\" = \"b.dll\"\n")
                  .available.at("Drivers\\X")
                  .at("Dll"),
              "b.dll");
}

// The letter with an accent differs in case between the two texts, so folding ASCII letters alone
// would not make them equal.
TEST(DriverRegistry, KeysCompareAsTheDeviceFoldsNames) {
    // U+00C9 and U+00E9 in UTF-8.
    EXPECT_TRUE(EqualsNoCase("Drivers\\BuiltIn\\\xC3\x89"
                             "cran",
                             "DRIVERS\\builtin\\\xC3\xA9"
                             "CRAN"));
    EXPECT_FALSE(EqualsNoCase("Drivers\\A", "Drivers\\B"));
    EXPECT_TRUE(NoCaseLess()("audio", "Battery"));
    // Texts that differ only in case are equal, and neither may be less than the other, or the
    // maps would hold both.
    EXPECT_FALSE(NoCaseLess()("AUDIO", "audio"));
}

// The second case shows that the prefix may be in capitals and that a space may follow it. The
// others give 0: no digits, another type, letters that are not hexadecimal, and 1ffffffff, which
// needs 33 bits.
TEST(DriverRegistry, DeviceHandles) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"dword:00a3c0b0", 0xa3c0b0},
        {"DWORD: 0000BEEF", 0xbeef},
        {"dword:", 0},
        {"hex:01,02", 0},
        {"dword:zz", 0},
        {"dword:1ffffffff", 0},
    };
    for (const auto& [text, handle] : cases) {
        EXPECT_EQ(DeviceHandleOf(DriverValues{{"Hnd", text}}), handle) << text;
    }
    // A driver without "Hnd" gives 0 as well, so callers need to test for only one value.
    EXPECT_EQ(DeviceHandleOf(DriverValues{{"Key", "Drivers\\X"}}), 0u);
}

// Each pair of bytes is one unit, low byte first: E9 00 is U+00E9, which takes two bytes in UTF-8.
// 3D D8 0E DF is the surrogate pair D83D DF0E, one character that takes four. The lone "x" at the
// end is half a unit and is missing from the result.
TEST(DriverRegistry, ExportTextIsUtf16LittleEndian) {
    const unsigned char bytes[] = {'[', 0, 0xE9, 0, 0x3D, 0xD8, 0x0E, 0xDF, ']', 0, 'x'};
    std::vector<std::byte> text;
    for (const unsigned char b : bytes) {
        text.push_back(std::byte{b});
    }
    EXPECT_EQ(ExportTextOf(text), "[\xC3\xA9\xF0\x9F\x9C\x8E]");
}

} // namespace
} // namespace kinglet::drivers
