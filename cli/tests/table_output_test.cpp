#include "arguments.h"
#include "table_output.h"

#include <gtest/gtest.h>
#include <sstream>

namespace kinglet::cli {
namespace {

const Table kTable{{"Name", "Value"},
                   {{"caf\xC3\xA9", "1"}, {"a,b", "say \"hi\""}, {"tab\there", ""}}};

TEST(TableOutput, AlignedColumnsCountCharactersNotBytes) {
    // The widest first cell, "tab\there", has 8 characters, and a gap of two puts the second
    // column at 10. "caf\xC3\xA9" is five bytes but four characters, so it needs six spaces, where
    // padding by bytes would give five. The empty last cell leaves no trailing spaces.
    EXPECT_EQ(RenderTable(kTable, OutputFormat::Table), "Name      Value\n"
                                                        "caf\xC3\xA9      1\n"
                                                        "a,b       say \"hi\"\n"
                                                        "tab\there\n");
}

TEST(TableOutput, CsvQuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(RenderTable(kTable, OutputFormat::Csv),
              "Name,Value\r\ncaf\xC3\xA9,1\r\n\"a,b\",\"say \"\"hi\"\"\"\r\ntab\there,\r\n");
}

TEST(TableOutput, JsonEscapesEveryCell) {
    EXPECT_EQ(RenderTable(kTable, OutputFormat::Json),
              "[\n  {\"Name\": \"caf\xC3\xA9\", \"Value\": \"1\"},\n"
              "  {\"Name\": \"a,b\", \"Value\": \"say \\\"hi\\\"\"},\n"
              "  {\"Name\": \"tab\\there\", \"Value\": \"\"}\n]\n");
    EXPECT_EQ(RenderTable(Table{{"A"}, {}}, OutputFormat::Json), "[]\n");
    EXPECT_EQ(JsonString(std::string("\x01", 1)), "\"\\u0001\"");
}

// Row by row, each format writes what the whole table renders to. CSV and
// JSON write the rows given so far at a Flush (a list that breaks off keeps
// its whole rows) and by themselves once a long list's text collects; the
// table format writes nothing before Finish, as its widths need every row.
TEST(TableOutput, RowWriterWritesTheRenderedTextAsRowsCome) {
    struct Case {
        OutputFormat format;
        const char* afterFirstRow;
    };
    const Case cases[] = {
        {OutputFormat::Csv, "Name,Value\r\ncaf\xC3\xA9,1\r\n"},
        {OutputFormat::Json, "[\n  {\"Name\": \"caf\xC3\xA9\", \"Value\": \"1\"}"},
        {OutputFormat::Table, ""},
    };
    Table longList{{"Name", "Value"}, {}};
    for (int row = 0; row < 5000; ++row) {
        longList.rows.push_back({"row " + std::to_string(row), std::string(40, 'x')});
    }
    for (const Case& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.format));
        for (const Table& table : {kTable, Table{{"A"}, {}}}) {
            std::ostringstream out;
            RowWriter writer(out, each.format, table.headers);
            for (const auto& row : table.rows) {
                writer.Row(row);
                if (&row == &table.rows.front()) {
                    writer.Flush();
                    EXPECT_EQ(out.str(), each.afterFirstRow);
                }
            }
            writer.Finish();
            EXPECT_EQ(out.str(), RenderTable(table, each.format));
        }
        std::ostringstream out;
        RowWriter writer(out, each.format, longList.headers);
        for (const auto& row : longList.rows) {
            writer.Row(row);
        }
        const std::string beforeFinish = out.str();
        writer.Finish();
        const std::string whole = RenderTable(longList, each.format);
        EXPECT_EQ(out.str(), whole);
        if (each.format == OutputFormat::Table) {
            EXPECT_EQ(beforeFinish, "");
        } else {
            EXPECT_GT(beforeFinish.size(), whole.size() / 2);
            const char* lineEnd = each.format == OutputFormat::Csv ? "\r\n" : "}";
            EXPECT_TRUE(beforeFinish.ends_with(lineEnd)) << "a row written in part";
        }
    }
}

TEST(TableOutput, HexDumpShowsOffsetsBytesAndText) {
    std::vector<unsigned char> bytes = {'K', 'i', 'n', 'g', 0, 1,  2,  3,  4,
                                        5,   6,   7,   8,   9, 10, 11, 'x'};
    // The 17th byte starts a second row at 0x1000 + 16 = 0x1010, padded so that its text lines up.
    EXPECT_EQ(HexDump(bytes, 0x1000),
              "00001000  4B 69 6E 67 00 01 02 03 04 05 06 07 08 09 0A 0B  King............\n"
              "00001010  78                                               x\n");
}

TEST(Arguments, ValuedOptionsFlagsAndPositionals) {
    std::string error;
    // "Quillon" is taken as the value of --device, which leaves "memory" as the first bare word
    // and so the command.
    const auto parsed = ParseArguments({"--device", "Quillon", "memory", "42", "--global",
                                        "--columns=Base,Size", "--request", "a", "--request", "b"},
                                       error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->command, "memory");
    EXPECT_EQ(parsed->positional, std::vector<std::string>{"42"});
    EXPECT_EQ(parsed->Value("device"), "Quillon");
    EXPECT_EQ(parsed->Value("columns"), "Base,Size");
    EXPECT_TRUE(parsed->Has("global"));
    EXPECT_EQ(parsed->Values("request"), (std::vector<std::string>{"a", "b"}));

    EXPECT_FALSE(ParseArguments({"ps", "--bogus"}, error).has_value());
    EXPECT_NE(error.find("--bogus"), std::string::npos);
    EXPECT_FALSE(ParseArguments({"ps", "--sort"}, error).has_value());
    EXPECT_NE(error.find("needs a value"), std::string::npos);
}

} // namespace
} // namespace kinglet::cli
