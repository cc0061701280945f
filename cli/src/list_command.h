// The list commands (ps, threads, modules, handles, windows, heaps, memory):
// the monitor's list kinds fill a headless list and their cells are printed.
#pragma once

#include "headless_list.h"
#include "kinglet/lists/device_list_kind.h"
#include "streamed_list.h"
#include "table_output.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kinglet::cli {

struct ListOptions {
    std::vector<std::string>
        columns; // names; empty for the default layout; {"all"} for every column
    std::optional<std::string> sortColumn;
    bool descending = false;
    std::string filter; // only rows with a shown cell containing it; empty for all
};

// The list kind of a command word, or nothing for a word that names none.
std::unique_ptr<lists::CDeviceListKind> MakeKind(const std::string& command,
                                                 lists::IKindEnvironment& environment);
bool NeedsProcessId(const std::string& command);

// Prints a list one of two ways. Buffered: a refresh of the kind (attaching
// it to a headless list the first time) reads the whole reply into its store
// and sorts it, so that a reply cut on the way prints no row; the printing
// then formats one row at a time and keeps no table of cells, except for the
// table format's widths. Streamed, where the device's order is the listed
// one: each row is printed as its record arrives and no record is kept.
class ListPrinter {
public:
    ListPrinter(lists::CDeviceListKind& kind, ListOptions options)
        : m_kind(kind), m_options(std::move(options)) {}

    // False with `error` set for an unknown column name.
    bool Refresh(std::string& error);
    // The header line and the rows of the last refresh, in `format`.
    void Print(std::ostream& out, OutputFormat format) const;

    // Whether a single listing in `format` may be streamed: the kind's
    // records arrive in its default order, no --sort asks for another, and
    // the format needs no row before it writes one (CSV, JSON).
    bool Streams(OutputFormat format) const;
    // The streamed listing, instead of Refresh and Print; nothing with `error`
    // set for an unknown column name.
    std::optional<StreamedList> PrintAsItArrives(std::ostream& out, OutputFormat format,
                                                 std::string& error);

private:
    bool ApplyColumns(std::string& error);
    bool ApplySort(std::string& error);

    lists::CDeviceListKind& m_kind;
    ListOptions m_options;
    HeadlessList m_list;
    bool m_attached = false;
};

// Splits a --columns value at commas.
std::vector<std::string> SplitColumns(const std::string& value);

} // namespace kinglet::cli
