// Rows of cell texts and the three ways kinglet prints them.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::cli {

enum class OutputFormat { Table, Csv, Json };

std::optional<OutputFormat> ParseOutputFormat(std::string_view name);

// Cell texts in UTF-8, one row per record, in the order shown.
struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// Table: columns padded to their widest cell, two spaces apart, a header line
// first. CSV: a header line, fields quoted where they need it. JSON: an array
// of objects keyed by the column names, every value the cell text.
std::string RenderTable(const Table& table, OutputFormat format);

// The same text written row by row: CSV and JSON go to `out` as rows are
// given (a few at a time, kPendingBytes of text), so a long list needs no
// whole table in memory; the table format keeps the rows until Finish, as its
// widths need every cell.
class RowWriter {
public:
    RowWriter(std::ostream& out, OutputFormat format, std::vector<std::string> headers);

    void Row(const std::vector<std::string>& cells);
    // Writes out the rows given so far, without ending the text.
    void Flush();
    // Ends the text (JSON's closing bracket, the table format's lines).
    void Finish();

private:
    static constexpr std::size_t kPendingBytes = 32 * 1024;

    void WritePending();

    std::ostream& m_out;
    OutputFormat m_format;
    Table m_table;                       // the headers, and the rows of the table format
    std::vector<std::string> m_jsonKeys; // JSON: each header as a key, with ": "
    std::string m_pending;               // text not yet written to m_out
    std::size_t m_rows = 0;
};

// A JSON string literal of UTF-8 text, returned or appended to `out`.
std::string JsonString(std::string_view text);
void AppendJsonString(std::string& out, std::string_view text);

// The classic hex dump: offset, 16 bytes in hex, their printable characters.
std::string HexDump(const std::vector<unsigned char>& bytes, uint32_t baseAddress = 0);

// Lower-case hex digits of the bytes, two per byte.
std::string HexString(const std::vector<unsigned char>& bytes);

} // namespace kinglet::cli
