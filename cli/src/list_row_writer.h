// A list kind's records printed as rows: the header of the kind's shown
// columns, then each record's cells as the kind's formatters write them.
#pragma once

#include "kinglet/lists/list_kind.h"
#include "table_output.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kinglet::cli {

class ListRowWriter {
public:
    // Takes the header line (written with the first rows, or at Finish).
    ListRowWriter(lists::CListKind& kind, std::ostream& out, OutputFormat format);

    void Record(const uint8_t* record);
    // Writes out the rows so far, for a list that will not end.
    void Flush() { m_writer.Flush(); }
    // Ends a whole list (JSON's closing bracket, the table format's lines).
    void Finish() { m_writer.Finish(); }

private:
    lists::CListKind& m_kind;
    std::vector<std::string> m_cells; // reused from record to record
    RowWriter m_writer;
};

} // namespace kinglet::cli
