#include "table_output.h"

#include "kinglet/tools/hex_rows.h"

#include <algorithm>
#include <cstdio>

namespace kinglet::cli {

namespace {

// Columns of a UTF-8 text on a terminal: one per code point.
std::size_t DisplayWidth(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx and are not counted. For example, é is C3 A9: C3 &
    // C0 is C0 and counts, A9 & C0 is 80 and doesn't, so the width is 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The width must be at least the cell's own display width, or the unsigned subtraction wraps to a
// huge count. RenderAligned keeps this by measuring each row before it writes one.
void AppendPadded(std::string& out, const std::string& cell, std::size_t width) {
    out += cell;
    out.append(width - DisplayWidth(cell), ' ');
}

std::string RenderAligned(const Table& table) {
    std::vector<std::size_t> widths(table.headers.size(), 0);
    const auto measure = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], DisplayWidth(cells[i]));
        }
    };
    measure(table.headers);
    for (const auto& row : table.rows) {
        measure(row);
    }
    std::string out;
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::string empty;
            const std::string& cell = i < cells.size() ? cells[i] : empty;
            if (i + 1 == widths.size()) {
                text += cell; // no padding after the last column
            } else {
                // With widths 4 and 5, the row "a", "b" becomes "a", three spaces of padding, the
                // two-space gap, then "b".
                AppendPadded(text, cell, widths[i]);
                text += "  ";
            }
        }
        // An empty last cell would leave the padding and gap at the end of the line. Spaces that
        // end the last cell itself go as well.
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        out += text;
        out += '\n';
    };
    line(table.headers);
    for (const auto& row : table.rows) {
        line(row);
    }
    return out;
}

// One CSV field, appended to `out`: quoted where it holds a comma, a quote or
// a line break, or starts or ends with a space.
void AppendCsvField(std::string& out, std::string_view cell) {
    bool quoted = !cell.empty() && (cell.front() == ' ' || cell.back() == ' ');
    for (std::size_t i = 0; i < cell.size() && !quoted; ++i) {
        const char c = cell[i];
        quoted = c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    if (!quoted) {
        out += cell;
        return;
    }
    out += '"';
    // Each quote inside is doubled.
    for (std::size_t quote; (quote = cell.find('"')) != std::string_view::npos;) {
        out.append(cell.substr(0, quote + 1));
        out += '"';
        cell.remove_prefix(quote + 1);
    }
    out += cell;
    out += '"';
}

// One CSV line of the cells, appended to `out`.
void AppendCsvLine(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        AppendCsvField(out, cells[i]);
    }
    out += "\r\n";
}

// The JSON keys of a row's values: each column name as a string and ": ".
std::vector<std::string> JsonKeys(const std::vector<std::string>& headers) {
    std::vector<std::string> keys;
    for (const std::string& header : headers) {
        keys.push_back(JsonString(header) + ": ");
    }
    return keys;
}

// The JSON object of row number `index`, with the separator before it.
void AppendJsonRow(std::string& out, const std::vector<std::string>& keys,
                   const std::vector<std::string>& row, std::size_t index) {
    out += index == 0 ? "\n  {" : ",\n  {";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i != 0) {
            out += ", ";
        }
        out += keys[i];
        AppendJsonString(out, i < row.size() ? std::string_view(row[i]) : std::string_view());
    }
    out += "}";
}

const char* JsonEnd(std::size_t rows) {
    return rows == 0 ? "]\n" : "\n]\n";
}

std::string RenderCsv(const Table& table) {
    std::string out;
    AppendCsvLine(out, table.headers);
    for (const auto& row : table.rows) {
        AppendCsvLine(out, row);
    }
    return out;
}

std::string RenderJson(const Table& table) {
    const std::vector<std::string> keys = JsonKeys(table.headers);
    std::string out = "[";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        AppendJsonRow(out, keys, table.rows[r], r);
    }
    out += JsonEnd(table.rows.size());
    return out;
}

} // namespace

std::optional<OutputFormat> ParseOutputFormat(std::string_view name) {
    if (name == "table") {
        return OutputFormat::Table;
    }
    if (name == "csv") {
        return OutputFormat::Csv;
    }
    if (name == "json") {
        return OutputFormat::Json;
    }
    return std::nullopt;
}

std::string RenderTable(const Table& table, OutputFormat format) {
    switch (format) {
    case OutputFormat::Csv:
        return RenderCsv(table);
    case OutputFormat::Json:
        return RenderJson(table);
    case OutputFormat::Table:
        break;
    }
    // Outside the switch, so that a value matching no case still returns text.
    return RenderAligned(table);
}

RowWriter::RowWriter(std::ostream& out, OutputFormat format, std::vector<std::string> headers)
    : m_out(out), m_format(format), m_table{std::move(headers), {}} {
    if (m_format == OutputFormat::Csv) {
        AppendCsvLine(m_pending, m_table.headers);
    } else if (m_format == OutputFormat::Json) {
        m_jsonKeys = JsonKeys(m_table.headers);
        m_pending += '[';
    }
}

void RowWriter::Row(const std::vector<std::string>& cells) {
    switch (m_format) {
    case OutputFormat::Csv:
        AppendCsvLine(m_pending, cells);
        break;
    case OutputFormat::Json:
        AppendJsonRow(m_pending, m_jsonKeys, cells, m_rows);
        break;
    case OutputFormat::Table:
        m_table.rows.push_back(cells);
        break;
    }
    ++m_rows;
    if (m_pending.size() >= kPendingBytes) {
        WritePending();
    }
}

void RowWriter::Flush() {
    WritePending();
    m_out << std::flush;
}

void RowWriter::Finish() {
    if (m_format == OutputFormat::Json) {
        m_pending += JsonEnd(m_rows);
    } else if (m_format == OutputFormat::Table) {
        m_pending += RenderAligned(m_table);
    }
    Flush();
}

void RowWriter::WritePending() {
    m_out.write(m_pending.data(), static_cast<std::streamsize>(m_pending.size()));
    m_pending.clear();
}

std::string JsonString(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

std::string HexDump(const std::vector<unsigned char>& bytes, uint32_t baseAddress) {
    // The hex editor's rows, so that both show a byte the same way.
    return tools::HexDumpText(bytes, baseAddress);
}

std::string HexString(const std::vector<unsigned char>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const unsigned char b : bytes) {
        // High half first, so 0x4B gives "4b".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

} // namespace kinglet::cli
