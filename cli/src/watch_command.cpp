#include "watch_command.h"

#include "device_commands.h"
#include "headless_list.h"
#include "kinglet/link/list_link_adapter.h"
#include "kinglet/lists/process_kind.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/snapshots/history_sampling.h"
#include "link_environment.h"
#include "list_command.h"
#include "number_argument.h"
#include "table_output.h"

#include <chrono>
#include <thread>

namespace kinglet::cli {
namespace {

using snapshots::Series;

std::optional<std::vector<Series>> ParseSeries(const std::string& text, std::ostream& err) {
    std::vector<Series> series;
    for (const std::string& name : SplitColumns(text)) {
        const auto each = snapshots::SeriesNamed(name);
        if (!each) {
            err << "kinglet watch: no series '" << name << "' (cpu, heap, handles, committed)\n";
            return std::nullopt;
        }
        series.push_back(*each);
    }
    if (series.empty()) {
        err << "kinglet watch: --series names none\n";
        return std::nullopt;
    }
    return series;
}

// The header, or one row, as the format prints it alone.
std::string RenderLine(const Table& table, OutputFormat format) {
    const std::string text = RenderTable(table, format);
    if (table.rows.empty()) {
        return text;
    }
    return text.substr(text.find('\n') + 1);
}

} // namespace

int RunWatch(const Arguments& arguments, uint32_t processId, link::CDeviceLink& link,
             std::ostream& out, std::ostream& err) {
    const auto series =
        ParseSeries(arguments.Value("series").value_or("cpu,heap,handles,committed"), err);
    const auto format = ParseOutputFormat(arguments.Value("format").value_or("csv"));
    const auto periodMs = ParseNumber(arguments.Value("period").value_or("1000"));
    const auto count = arguments.Value("count") ? ParseNumber(*arguments.Value("count"))
                                                : std::optional<uint32_t>(0);
    if (!series || !format || !periodMs || !count) {
        if (series && (!periodMs || !count)) {
            err << "kinglet watch: --period and --count take a number\n";
        } else if (series) {
            err << "kinglet watch: unknown format (csv, table or json)\n";
        }
        return kExitUsage;
    }
    // Lines are printed as they come in CSV; a table or JSON needs its end.
    if (*format != OutputFormat::Csv && *count == 0) {
        err << "kinglet watch: a table or JSON needs --count\n";
        return kExitUsage;
    }
    LinkEnvironment environment(link);
    lists::CProcessKind processes(environment);
    HeadlessList list;
    link::CListLinkAdapter listLink(link);
    Table table;
    table.headers.push_back("Sample");
    table.headers.push_back("Time (ms)");
    for (const Series each : *series) {
        table.headers.emplace_back(snapshots::SeriesTitle(each));
    }
    if (*format == OutputFormat::Csv) {
        out << RenderTable(Table{table.headers, {}}, *format) << std::flush;
    }
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t sample = 1; *count == 0 || sample <= *count; ++sample) {
        if (sample == 1) {
            processes.Attach(&list);
        } else {
            processes.Refresh();
        }
        const uint8_t* record = processes.RecordOf(processId);
        const auto figures =
            record ? snapshots::ReadProcessFigures(listLink, processId, *series) : std::nullopt;
        if (!link.IsConnected()) {
            err << "kinglet watch: the link to the device was lost\n";
            return kExitFailed;
        }
        if (record == nullptr || !figures) {
            err << "kinglet watch: process " << arguments.positional[0] << " has ended\n";
            if (*format != OutputFormat::Csv) {
                out << RenderTable(table, *format);
            }
            return kExitNotFound;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        std::vector<std::string> row = {std::to_string(sample), std::to_string(elapsed.count())};
        for (const Series each : *series) {
            switch (each) {
            case Series::Cpu:
                row.push_back(std::to_string(protocol::ProcessView(record).CpuPercent()));
                break;
            case Series::HeapBytes:
                row.push_back(std::to_string(figures->heapBytes));
                break;
            case Series::Handles:
                row.push_back(std::to_string(figures->handles));
                break;
            case Series::Committed:
                row.push_back(std::to_string(figures->committedBytes));
                break;
            }
        }
        if (*format == OutputFormat::Csv) {
            out << RenderLine(Table{table.headers, {row}}, *format) << std::flush;
        } else {
            table.rows.push_back(std::move(row));
        }
        if (*count == 0 || sample < *count) {
            std::this_thread::sleep_for(std::chrono::milliseconds(*periodMs));
        }
    }
    if (*format != OutputFormat::Csv) {
        out << RenderTable(table, *format);
    }
    return kExitOk;
}

} // namespace kinglet::cli
