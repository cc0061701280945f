/*
 * Checks the path area of a process record: 260 UTF-16 units that hold a path, a NUL and then the
 * command line. Pack fills a record with stale bytes, packs into it and returns the whole area, so
 * the cases catch leftover bytes and missing NULs as well as wrong text. A second test reads both
 * parts back through ReadProcessPathArea.
 */
#include "kinglet/protocol/process_path_area.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace kinglet::protocol {
namespace {

using namespace std::string_literals;

// The 260 units of a packed area, from a record that held stale bytes before.
std::u16string Pack(std::u16string_view path, std::u16string_view commandLine) {
    ProcessRecord record;
    std::fill(record.bytes().begin(), record.bytes().end(), std::byte{0xEE});
    PackProcessPathArea(record.ref(), path, commandLine);
    std::u16string units(kPathAreaUnits, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = LoadLE<char16_t>(record.bytes().data() + 636 + 2 * i);
    }
    // Byte 635 is the last one before the area. EXPECT is needed here because ASSERT returns
    // without a value, which this function can't do.
    EXPECT_EQ(record.bytes()[635], std::byte{0xEE}) << "wrote before the area";
    return units;
}

std::u16string Padded(std::u16string content) {
    content.resize(kPathAreaUnits, u'\0');
    return content;
}

// The command line goes in as NUL-terminated pieces, ended by an empty one. Cases near the limit
// spell out all 260 units: a path of 250 and its NUL leave 9, so abcdefghij is cut to 7 units, a
// space and the final NUL.
TEST(ProcessPathArea, Packing) {
    const std::u16string path250(250, u'p');
    const std::u16string path258(258, u'p');
    const std::u16string path259(259, u'p');
    const struct {
        const char* name;
        std::u16string path;
        std::u16string commandLine;
        std::u16string area;
    } cases[] = {
        {"no command line gives two NULs", u"\\Windows\\shell.exe", u"",
         Padded(u"\\Windows\\shell.exe\0\0"s)},
        {"each piece followed by a space", u"\\a.exe", u"-s\0file.txt\0\0"s,
         Padded(u"\\a.exe\0-s file.txt \0"s)},
        {"pieces end at the first empty piece", u"\\a.exe", u"x\0\0ignored\0\0"s,
         Padded(u"\\a.exe\0x \0"s)},
        {"a piece that does not fit is cut so its space is the last free unit", path250,
         u"abcdefghij\0\0"s, path250 + u"\0abcdefg \0"s},
        {"a later piece is cut the same way", path250, u"ab\0cdefghij\0\0"s,
         path250 + u"\0ab cdef \0"s},
        {"room for only a space", path258.substr(0, 257), u"abc\0\0"s,
         path258.substr(0, 257) + u"\0 \0"s},
        {"path of 258 leaves no room after its NUL", path258, u"abc\0\0"s, path258 + u"\0\0"s},
        {"path that fills the area carries no command line", path259, u"abc\0\0"s,
         path259 + u"\0"s},
        {"longer path is cut to the area", std::u16string(300, u'q'), u"abc\0\0"s,
         std::u16string(259, u'q') + u"\0"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pack(c.path, c.commandLine), c.area) << c.name;
    }
}

TEST(ProcessPathArea, ReadsBackPathAndCommandLine) {
    ProcessRecord record;
    PackProcessPathArea(record.ref(), u"\\Windows\\pword.exe", u"/n\0doc.pwd\0\0"s);
    const ProcessPathArea area = ReadProcessPathArea(record.view());
    EXPECT_TRUE(area.path == u"\\Windows\\pword.exe");
    EXPECT_TRUE(area.commandLine == u"/n doc.pwd ");

    // This path and its NUL take all 260 units, so the reader must return an empty command line
    // instead of looking past the area.
    PackProcessPathArea(record.ref(), std::u16string(259, u'p'), u"x\0\0"s);
    const ProcessPathArea full = ReadProcessPathArea(record.view());
    EXPECT_EQ(full.path.size(), 259u);
    EXPECT_TRUE(full.commandLine.empty());
}

} // namespace
} // namespace kinglet::protocol
