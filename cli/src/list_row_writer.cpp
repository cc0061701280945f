#include "list_row_writer.h"

#include "kinglet/protocol/text.h"

namespace kinglet::cli {

namespace {

std::vector<std::string> HeaderTexts(const lists::CListKind& kind) {
    std::vector<std::string> headers;
    for (const std::u16string_view name : kind.HeaderNames()) {
        headers.push_back(protocol::Utf16ToUtf8(name));
    }
    return headers;
}

} // namespace

ListRowWriter::ListRowWriter(lists::CListKind& kind, std::ostream& out, OutputFormat format)
    : m_kind(kind), m_writer(out, format, HeaderTexts(kind)) {
    m_cells.resize(kind.HeaderNames().size());
}

void ListRowWriter::Record(const uint8_t* record) {
    const lists::FormatContext context = m_kind.CellContext();
    for (std::size_t position = 0; position < m_cells.size(); ++position) {
        m_cells[position].clear();
        protocol::AppendUtf16AsUtf8(m_cells[position],
                                    m_kind.CellText(record, static_cast<int>(position), context));
    }
    m_writer.Row(m_cells);
}

} // namespace kinglet::cli
