/*
 * Implements three device tool commands: system information, the physical pages behind an address,
 * and the Quillon board's variables. Each handler checks its arguments before it queries the
 * device, gathers name and value rows through the tools library, and hands them to one shared
 * printer. Looking up physical pages takes an extra step, a search of the process's memory map for
 * the committed range around the address. Handlers are reached through the command table at the
 * end, which the command line gets as a span.
 */
#include "tool_commands.h"

#include "command_support.h"
#include "headless_list.h"
#include "kinglet/link/link_access.h"
#include "kinglet/link/requests.h"
#include "kinglet/lists/memory_kind.h"
#include "kinglet/protocol/memory_records.h"
#include "kinglet/tools/board_variable_edit.h"
#include "kinglet/tools/board_variable_rows.h"
#include "kinglet/tools/physical_page_rows.h"
#include "kinglet/tools/system_info_request.h"
#include "link_environment.h"
#include "number_argument.h"
#include "table_output.h"

#include <optional>

namespace kinglet::cli {

namespace {

namespace wire = kinglet::protocol;

int PrintRows(const CommandContext& c, const tools::NameValueRows& rows,
              std::vector<std::string> headers) {
    Table table{std::move(headers), {}};
    for (const auto& row : rows) {
        // Each row has exactly two cells, so callers pass two headers. In table and JSON form a
        // cell without a header would be dropped.
        table.rows.push_back({row.name, row.value});
    }
    const auto format = ParseOutputFormat(c.arguments.Value("format").value_or("table"));
    c.out << RenderTable(table, format.value_or(OutputFormat::Table));
    return kExitOk;
}

int SysInfo(const CommandContext& c) {
    const tools::SystemInformation information = tools::ReadSystemInformation();
    // Only the device information record decides success; the other rows are printed as they came.
    if (!information.deviceInfoArrived) {
        return Done(c, false, "the device sent no system information");
    }
    return PrintRows(c, information.rows, {"Name", "Value"});
}

// The committed run of pages that holds `address` in the process's memory
// map: the sub-block when there is one, else its region.
struct CommittedRange {
    uint32_t start;
    uint32_t size;
};

// Free and reserved are the two types ruled out; every other type value counts as committed.
bool IsCommitted(uint32_t type) {
    return type != wire::kMemFree && type != wire::kMemReserved;
}

std::optional<CommittedRange> CommittedRangeAt(uint32_t processId, uint32_t address) {
    link::CDeviceLink* device = link::GetLink();
    if (device == nullptr) {
        return std::nullopt;
    }
    LinkEnvironment environment(*device);
    environment.SelectProcess(processId);
    lists::CMemoryKind memory(environment);
    HeadlessList list;
    memory.Attach(&list);
    std::optional<CommittedRange> found;
    // Region and sub-block records share one list, and both can hold the address. A matching
    // region is kept as a provisional answer while the scan goes on, and a matching sub-block
    // replaces it and ends the search.
    for (int row = 0; row < list.RowCount(); ++row) {
        const wire::MemoryView record(memory.RecordOfRow(row));
        const bool isBlock = wire::IsBlockRecord(record);
        // The lowest bit of a block's base is not part of the address and is cleared: 0x00010001
        // gives 0x00010000. A region's base is used as it is.
        const uint32_t start = isBlock ? wire::BlockOf(record).BlockBase() & ~1u
                                       : wire::SummaryOf(record).AllocationBase();
        const uint32_t size =
            isBlock ? wire::BlockOf(record).BlockSize() : wire::SummaryOf(record).RegionSize();
        const uint32_t type =
            isBlock ? wire::BlockOf(record).BlockType() : wire::SummaryOf(record).RegionType();
        // Comparing the distance with the size avoids computing start + size, which can wrap:
        // 0xFFFF0000 + 0x10000 is 0 in 32 bits. The first test keeps the subtraction from going
        // below zero.
        if (address >= start && address - start < size && IsCommitted(type)) {
            found = CommittedRange{start, size};
            if (isBlock) {
                break; // the sub-block is the narrower answer
            }
        }
    }
    return found;
}

int PhysicalPages(const CommandContext& c) {
    uint32_t pid = 0;
    uint32_t address = 0;
    if (!NumberArgument(c, 0, "process id", pid) || !NumberArgument(c, 1, "address", address)) {
        return kExitUsage;
    }
    const auto range = CommittedRangeAt(pid, address);
    if (!range) {
        c.err << "kinglet physical-pages: no committed memory of process " << Hex8(pid) << " at "
              << Hex8(address) << "\n";
        return kExitFailed;
    }
    // The whole committed range is listed from its start, not just the page that holds the
    // address.
    const tools::NameValueRows rows = tools::ReadPhysicalPageRows(range->start, range->size);
    if (rows.empty()) {
        return Done(c, false, "the device listed no physical pages");
    }
    return PrintRows(c, rows, {"Virtual Address", "Physical Address"});
}

// Asks the device on each call. A failed request also gives false, and the && keeps the record
// from being looked at then.
bool OnQuillonBoard() {
    wire::DeviceInfoRecord record;
    return link::DevGetSystemInfo(record.bytes()) &&
           record.view().PlatformName() == wire::kQuillonPlatformName;
}

// Applies one NAME=VALUE of --set: serial=TEXT or token=NUMBER.
bool ApplySetting(const CommandContext& c, const std::string& setting,
                  tools::BoardVariableEdit& edit) {
    // Splits at the first equals sign, so serial=A=B sets the serial to A=B. An empty serial= is
    // accepted as an empty text.
    const auto equals = setting.find('=');
    const std::string name = setting.substr(0, equals);
    // Without an equals sign the position is npos, and npos + 1 wraps to 0, which would take the
    // whole setting as its value.
    const std::string value = equals == std::string::npos ? "" : setting.substr(equals + 1);
    if (equals != std::string::npos && name == "serial") {
        edit.serialNumber = value;
        return true;
    }
    if (equals != std::string::npos && name == "token") {
        // A token that isn't a number falls through to the message below, like an unknown name.
        if (const auto token = ParseNumber(value)) {
            edit.token = *token;
            return true;
        }
    }
    c.err << "kinglet board-vars: bad setting '" << setting << "' (serial=TEXT or token=NUMBER)\n";
    return false;
}

int BoardVars(const CommandContext& c) {
    const auto& settings = c.arguments.Values("set");
    // A scratch edit for checking only. All settings are parsed once before the board is
    // contacted, so a bad one later in the list can't leave an earlier one written.
    tools::BoardVariableEdit parsed;
    for (const auto& setting : settings) {
        if (!ApplySetting(c, setting, parsed)) {
            return kExitUsage;
        }
    }
    if (!OnQuillonBoard()) {
        return Done(c, false, "the device is not a Norvane Quillon Platform board");
    }
    if (settings.empty()) {
        const tools::NameValueRows rows = tools::ReadBoardVariableRows();
        return rows.empty() ? Done(c, false, "the device sent no board variables")
                            : PrintRows(c, rows, {"Name", "Value"});
    }
    // Read first because the write takes a complete edit, including the fields that no setting
    // names.
    auto edit = tools::ReadBoardVariableEdit();
    if (!edit) {
        return Done(c, false, "the device sent no board variables");
    }
    // Only the fields named change; the others keep the device's values.
    for (const auto& setting : settings) {
        // The result can be ignored, as the same texts passed the first loop. When a name is
        // repeated, its last value wins.
        ApplySetting(c, setting, *edit);
    }
    if (!tools::WriteBoardVariableEdit(*edit)) {
        return Done(c, false, "the board variables were not written");
    }
    // What the device holds now.
    return PrintRows(c, tools::ReadBoardVariableRows(), {"Name", "Value"});
}

constexpr DeviceCommand kCommands[] = {
    {"sysinfo", "[--format table|csv|json]",
     "processor, OS, screen, memory and network adapters of the device", 0, SysInfo},
    {"physical-pages", "PID ADDR",
     "the physical page behind each page of the committed memory at an address", 2, PhysicalPages,
     true},
    {"board-vars", "[--set serial=TEXT] [--set token=NUMBER]",
     "show or set the Quillon board's variables", 0, BoardVars},
};

} // namespace

// The array has static storage, so the span stays valid for the whole run.
std::span<const DeviceCommand> ToolCommands() {
    return kCommands;
}

} // namespace kinglet::cli
