#include "list_command.h"

#include "kinglet/lists/handle_kind.h"
#include "kinglet/lists/heap_kind.h"
#include "kinglet/lists/memory_kind.h"
#include "kinglet/lists/module_kind.h"
#include "kinglet/lists/process_kind.h"
#include "kinglet/lists/thread_kind.h"
#include "kinglet/lists/window_kind.h"
#include "kinglet/protocol/text.h"
#include "list_row_writer.h"

#include <sstream>

namespace kinglet::cli {

namespace {

std::string Utf8(std::u16string_view text) {
    return protocol::Utf16ToUtf8(text);
}

// The id of the catalogue column called `name`, or -1.
int32_t ColumnIdByName(const lists::CListKind& kind, const std::string& name) {
    const auto columns = kind.PrimaryColumns();
    // The index in the catalogue is itself the id, and names must match exactly, case included.
    for (std::size_t id = 0; id < columns.size(); ++id) {
        if (Utf8(columns[id].name) == name) {
            return static_cast<int32_t>(id);
        }
    }
    return -1;
}

} // namespace

std::unique_ptr<lists::CDeviceListKind> MakeKind(const std::string& command,
                                                 lists::IKindEnvironment& environment) {
    if (command == "ps") {
        return std::make_unique<lists::CProcessKind>(environment);
    }
    if (command == "threads") {
        return std::make_unique<lists::CThreadKind>(environment);
    }
    if (command == "modules") {
        return std::make_unique<lists::CModuleKind>(environment);
    }
    if (command == "handles") {
        return std::make_unique<lists::CHandleKind>(environment);
    }
    if (command == "windows") {
        return std::make_unique<lists::CWindowKind>(environment);
    }
    if (command == "heaps") {
        return std::make_unique<lists::CHeapKind>(environment);
    }
    if (command == "memory") {
        return std::make_unique<lists::CMemoryKind>(environment);
    }
    return nullptr;
}

bool NeedsProcessId(const std::string& command) {
    return command != "ps";
}

// Empty parts are dropped, so "a,,b" gives a and b, and an empty value gives no names, which
// ApplyColumns takes as the default layout.
std::vector<std::string> SplitColumns(const std::string& value) {
    std::vector<std::string> names;
    std::istringstream parts(value);
    for (std::string name; std::getline(parts, name, ',');) {
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

bool ListPrinter::Refresh(std::string& error) {
    if (!m_attached) {
        m_kind.Attach(&m_list); // header, default layout and the first fetch
        m_attached = true;
        if (!ApplyColumns(error) || !ApplySort(error)) {
            return false;
        }
        m_kind.SetFilter(protocol::Utf8ToUtf16(m_options.filter));
    } else {
        m_kind.Refresh();
    }
    return true;
}

bool ListPrinter::ApplyColumns(std::string& error) {
    if (m_options.columns.empty()) {
        return true;
    }
    std::vector<int32_t> shown;
    if (m_options.columns.size() == 1 && m_options.columns.front() == "all") {
        for (std::size_t id = 0; id < m_kind.PrimaryColumns().size(); ++id) {
            shown.push_back(static_cast<int32_t>(id));
        }
    } else {
        for (const std::string& name : m_options.columns) {
            const int32_t id = ColumnIdByName(m_kind, name);
            if (id < 0) {
                error = "no column \"" + name + "\" in the " + Utf8(m_kind.Name()) + " list";
                return false;
            }
            shown.push_back(id);
        }
    }
    // Replaced only after every name has resolved, so an unknown one leaves the layout as it was.
    m_kind.Shown() = std::move(shown);
    m_kind.RebuildHeader();
    return true;
}

bool ListPrinter::ApplySort(std::string& error) {
    if (!m_options.sortColumn) {
        return true;
    }
    const int32_t id = ColumnIdByName(m_kind, *m_options.sortColumn);
    const auto& shown = m_kind.Shown();
    // Turns the id into a position: with ids 4, 0 and 7 shown, sorting by id 7 clicks position 2.
    // An unknown name (-1) and a hidden column end in the same error.
    const auto found = std::find(shown.begin(), shown.end(), id);
    if (id < 0 || found == shown.end()) {
        error = "cannot sort by \"" + *m_options.sortColumn + "\": not a shown column";
        return false;
    }
    const int position = static_cast<int>(found - shown.begin());
    // A click on the sorted column reverses it; click until the order is right.
    m_kind.OnColumnClick(position);
    // Equal flags mean the wrong direction: if the first click left the list ascending and
    // descending was asked, both are true and a second click reverses it.
    if (m_kind.Ascending() == m_options.descending) {
        m_kind.OnColumnClick(position);
    }
    return true;
}

void ListPrinter::Print(std::ostream& out, OutputFormat format) const {
    ListRowWriter rows(m_kind, out, format);
    for (int row = 0; row < m_list.RowCount(); ++row) {
        rows.Record(m_kind.RecordOfRow(row));
    }
    rows.Finish();
}

bool ListPrinter::Streams(OutputFormat format) const {
    return m_kind.ArrivesInListedOrder() && !m_options.sortColumn && format != OutputFormat::Table;
}

std::optional<StreamedList> ListPrinter::PrintAsItArrives(std::ostream& out, OutputFormat format,
                                                          std::string& error) {
    // The columns and the filter as Refresh sets them, without its fetch.
    m_kind.ChooseColumnSet();
    if (!ApplyColumns(error)) {
        return std::nullopt;
    }
    m_kind.SetFilter(protocol::Utf8ToUtf16(m_options.filter));
    return cli::PrintAsItArrives(m_kind, out, format);
}

} // namespace kinglet::cli
