#include "snapshot_commands.h"

#include "device_commands.h"
#include "kinglet/snapshots/device_snapshot_taking.h"
#include "kinglet/snapshots/snapshot_diff.h"
#include "kinglet/snapshots/snapshot_file.h"
#include "table_output.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kinglet::cli {
namespace {

using snapshots::ObjectKind;

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string Signed(int64_t value) {
    return value > 0 ? "+" + std::to_string(value) : std::to_string(value);
}

std::string HandleTypes(const snapshots::ProcessFigures& delta) {
    std::string text;
    for (const auto& [type, count] : delta.handlesByType) {
        text += (text.empty() ? "" : ", ") + (type.empty() ? std::string("?") : type) + " " +
                Signed(count);
    }
    return text;
}

const char* NoteOf(const snapshots::ProcessGrowth& growth) {
    return growth.added ? "new" : growth.removed ? "gone" : "";
}

Table GrowthTable(const snapshots::SnapshotDiff& diff) {
    Table table;
    table.headers = {"PID",     "Process", "Heap Bytes", "Heap Blocks",     "Committed",
                     "Handles", "Threads", "Windows",    "Handles by Type", "Note"};
    for (const auto& growth : diff.growth) {
        const auto& delta = growth.delta;
        table.rows.push_back({Hex(growth.processId), growth.name, Signed(delta.heapBytes),
                              Signed(delta.heapBlocks), Signed(delta.committedBytes),
                              Signed(delta.handles), Signed(delta.threads), Signed(delta.windows),
                              HandleTypes(delta), NoteOf(growth)});
    }
    return table;
}

std::string KindTitle(const snapshots::KindChanges& changes) {
    std::string title(snapshots::InfoOf(changes.kind).name);
    if (changes.kind != ObjectKind::Processes) {
        title += " of " + Hex(changes.processId) + " " + changes.processName;
    }
    return title;
}

std::string KeyList(const std::vector<uint32_t>& keys) {
    std::string text;
    for (const uint32_t key : keys) {
        text += (text.empty() ? "" : " ") + Hex(key);
    }
    return text;
}

std::string ChangesText(const snapshots::SnapshotDiff& diff) {
    std::ostringstream text;
    for (const auto& changes : diff.changes) {
        text << KindTitle(changes) << ":\n";
        if (!changes.added.empty()) {
            text << "  added   " << KeyList(changes.added) << "\n";
        }
        if (!changes.removed.empty()) {
            text << "  removed " << KeyList(changes.removed) << "\n";
        }
        for (const auto& changed : changes.changed) {
            text << "  changed " << Hex(changed.key) << ":";
            for (const auto& column : changed.columns) {
                text << " " << column << (&column == &changed.columns.back() ? "" : ",");
            }
            text << "\n";
        }
    }
    return text.str();
}

nlohmann::json ChangesJson(const snapshots::SnapshotDiff& diff) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& changes : diff.changes) {
        nlohmann::json changed = nlohmann::json::array();
        for (const auto& each : changes.changed) {
            changed.push_back({{"key", Hex(each.key)}, {"columns", each.columns}});
        }
        nlohmann::json added = nlohmann::json::array(), removed = nlohmann::json::array();
        for (const uint32_t key : changes.added) {
            added.push_back(Hex(key));
        }
        for (const uint32_t key : changes.removed) {
            removed.push_back(Hex(key));
        }
        nlohmann::json entry = {{"kind", std::string(snapshots::InfoOf(changes.kind).name)},
                                {"added", added},
                                {"removed", removed},
                                {"changed", changed}};
        if (changes.kind != ObjectKind::Processes) {
            entry["process"] = Hex(changes.processId);
            entry["processName"] = changes.processName;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace

int RunSnapshot(const Arguments& arguments, link::CDeviceLink& link, std::ostream& out,
                std::ostream& err) {
    std::string error;
    const auto snapshot = snapshots::SaveDeviceSnapshot(link, arguments.positional[0], error);
    if (!snapshot) {
        err << "kinglet snapshot: " << error << "\n";
        return kExitFailed;
    }
    out << "saved " << snapshot->processes.size() << " processes of " << snapshot->deviceName
        << " at " << snapshot->takenAtUtc << " to " << arguments.positional[0] << "\n";
    return kExitOk;
}

int RunDiff(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.positional.size() != 2) {
        err << "kinglet diff: give the earlier and the later snapshot file\n";
        return kExitUsage;
    }
    const auto format = ParseOutputFormat(arguments.Value("format").value_or("table"));
    if (!format) {
        err << "kinglet diff: unknown format (table, csv or json)\n";
        return kExitUsage;
    }
    std::string error;
    const auto earlier = snapshots::LoadSnapshot(arguments.positional[0], error);
    const auto later =
        earlier ? snapshots::LoadSnapshot(arguments.positional[1], error) : std::nullopt;
    if (!later) {
        err << "kinglet diff: " << error << "\n";
        return kExitFailed;
    }
    const auto diff = snapshots::DiffSnapshots(*earlier, *later);
    const Table growth = GrowthTable(diff);
    switch (*format) {
    case OutputFormat::Table:
        out << "Growth from " << earlier->takenAtUtc << " to " << later->takenAtUtc
            << ", the process that grew most first:\n"
            << RenderTable(growth, *format) << "\n"
            << ChangesText(diff);
        break;
    case OutputFormat::Csv:
        out << RenderTable(growth, *format);
        break;
    case OutputFormat::Json:
        out << "{\"growth\": " << RenderTable(growth, *format)
            << ", \"changes\": " << ChangesJson(diff).dump() << "}\n";
        break;
    }
    return kExitOk;
}

} // namespace kinglet::cli
