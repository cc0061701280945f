/*
 * Prints the heaps of one process and the blocks of each heap by category. HeapMapCommand selects
 * the process in a process list without a window, which serves as the model's source; Analyse or
 * Compact then fills the model, and Render turns it into two tables. The link is tested between
 * filling and printing, so that a map cut short is not shown.
 */
#include "heap_map_command.h"

#include "headless_list.h"
#include "kinglet/heap_map/heap_map_model.h"
#include "kinglet/heap_map/process_list_source.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"
#include "kinglet/lists/process_kind.h"
#include "link_environment.h"
#include "number_argument.h"
#include "table_output.h"

#include <optional>
#include <string>

namespace kinglet::cli {

namespace {

namespace hm = kinglet::heap_map;

Table HeapTable(const hm::HeapMapModel& model) {
    Table table{{std::begin(hm::kHeapTableColumns), std::end(hm::kHeapTableColumns)}, {}};
    for (const hm::HeapTableRow& row : model.Rows()) {
        table.rows.push_back({row.heapIdText, row.capacityText, row.freeText, row.freePercentText});
    }
    return table;
}

Table CategoryTable(const hm::HeapMapModel& model) {
    Table table{{"Heap ID", "Category", "Blocks", "Size", "Bytes"}, {}};
    for (const hm::HeapTableRow& row : model.Rows()) {
        // `at` throws for an unknown heap, so each row's `heapId` has to be a key of AllHeaps.
        const hm::CategorySummary summary =
            hm::SummariseCategories(model.AllHeaps().at(row.heapId));
        // The index into the summary also picks the name, so kCategoryNames must have the same
        // order and at least as many entries. Categories without blocks get a row too.
        for (std::size_t category = 0; category < summary.size(); ++category) {
            const hm::CategoryTotals& totals = summary[category];
            table.rows.push_back(
                {row.heapIdText, hm::kCategoryNames[category], std::to_string(totals.blocks),
                 hm::SizeText(static_cast<uint32_t>(totals.bytes)), std::to_string(totals.bytes)});
        }
    }
    return table;
}

std::string Render(const hm::HeapMapModel& model, OutputFormat format) {
    const Table heaps = HeapTable(model);
    const Table categories = CategoryTable(model);
    // JSON output has to be a single value, so both tables become members of one object.
    if (format == OutputFormat::Json) {
        return "{\"title\": " + JsonString(model.Title()) +
               ", \"heaps\": " + RenderTable(heaps, format) +
               ", \"categories\": " + RenderTable(categories, format) + "}\n";
    }
    // CSV leaves out the title, which would not fit its columns; a blank line still parts the two
    // tables.
    const std::string title = format == OutputFormat::Table ? model.Title() + "\n\n" : "";
    return title + RenderTable(heaps, format) + "\n" + RenderTable(categories, format);
}

} // namespace

int HeapMapCommand(const CommandContext& c) {
    const auto format = ParseOutputFormat(c.arguments.Value("format").value_or("table"));
    const auto processId = ParseNumber(c.arguments.positional[0]);
    link::CDeviceLink* deviceLink = link::GetLink();
    if (!format || !processId || deviceLink == nullptr) {
        c.err << "kinglet heap-map: bad arguments\n";
        return kExitUsage;
    }
    // The process the command names stands in for the process list's selection.
    LinkEnvironment environment(*deviceLink);
    // The selection is set before the source is asked for it below.
    environment.SelectProcess(*processId);
    lists::CProcessKind processes(environment);
    HeadlessList list;
    processes.Attach(&list);
    hm::ProcessListSource source(environment, processes);
    // This doubles as the test that the process exists: an id the device does not list leaves
    // nothing selected.
    if (!source.SelectedProcess()) {
        c.err << "kinglet heap-map: no process " << c.arguments.positional[0] << " on the device\n";
        return kExitNotFound;
    }
    hm::HeapMapModel model(source);
    // Compact takes the place of Analyse instead of preceding it; Render reads the same model
    // after either one.
    if (c.arguments.Has("compact")) {
        if (!model.Compact()) {
            c.err << "kinglet heap-map: the compact request did not reach the device\n";
            return kExitFailed;
        }
    } else {
        model.Analyse();
    }
    if (!deviceLink->IsConnected()) {
        c.err << "kinglet heap-map: the link to the device was lost\n";
        return kExitFailed;
    }
    c.out << Render(model, *format);
    return kExitOk;
}

} // namespace kinglet::cli
