/*
 * Prints a thread's call stack with each frame resolved to text. The thread id is first turned
 * into its owner process by walking the device's process and thread lists over the link, because a
 * frame is resolved against both ids. Then a symbol engine is started, the frames are fetched, and
 * each resolved frame becomes one table row. List replies share one link, so one has to be read up
 * to its end record before the next request goes out.
 */
#include "stack_command.h"

#include "command_support.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/protocol.h"
#include "kinglet/protocol/text.h"
#include "kinglet/symbols/call_stack_frames.h"
#include "kinglet/symbols/device_queries.h"
#include "raw_probe.h"
#include "table_output.h"

#include <optional>
#include <vector>

namespace kinglet::cli {

namespace {

namespace wire = kinglet::protocol;
using symbols::CallStackEntry;

// Reads one list reply, record by record, until its end record; false when
// the link failed first.
template <class Visit>
bool ReadList(link::CDeviceLink& deviceLink, uint32_t command, uint32_t param, uint32_t size,
              Visit visit) {
    if (!link::SendRequest(&deviceLink, command, param, nullptr, 0)) {
        return false;
    }
    std::vector<std::byte> record(size);
    for (;;) {
        uint32_t read = 0;
        // A short read counts as a failed link, since a partial record can't be decoded and would
        // put the reads after it out of step.
        if (!platman::Succeeded(deviceLink.Read(record.data(), size, &read)) || read != size) {
            return false;
        }
        // The end record is full size too, so it is read whole and never reaches the visitor.
        if (wire::LoadLE<uint32_t>(record.data()) == 0) { // both lists end on a zero first word
            return true;
        }
        visit(record.data());
    }
}

// The owner process of a thread: the device lists threads process by process.
std::optional<uint32_t> OwnerOfThread(link::CDeviceLink& deviceLink, uint32_t threadId) {
    // Process ids are collected first, since a thread request sent from inside the visitor would
    // mix its reply with the rest of the process list.
    std::vector<uint32_t> processes;
    if (!ReadList(deviceLink, wire::CMD_LIST_PROCESSES, 0, wire::ProcessLayout::kSize,
                  [&](const std::byte* bytes) {
                      processes.push_back(wire::ProcessView(bytes).ProcessId());
                  })) {
        return std::nullopt;
    }
    // Thread records differ in size by processor. With the wrong size, each record after the first
    // would be read from the wrong offset.
    const bool x86 = deviceLink.GetDeviceInfo()->processorArchitecture == wire::kArchitectureX86;
    const uint32_t size = x86 ? wire::ThreadX86Layout::kSize : wire::ThreadArmLayout::kSize;
    for (uint32_t process : processes) {
        std::optional<uint32_t> owner;
        // The visitor can't stop the read: after a match the list still runs to its end record, so
        // nothing is left over on the link.
        if (!ReadList(deviceLink, wire::CMD_LIST_THREADS, process, size,
                      [&](const std::byte* bytes) {
                          const wire::ThreadCommonView thread(bytes);
                          if (thread.ThreadId() == threadId) {
                              owner = thread.OwnerProcessId();
                          }
                      })) {
            return std::nullopt;
        }
        if (owner) {
            return owner;
        }
    }
    return std::nullopt;
}

} // namespace

int SymbolizedStack(const CommandContext& c) {
    uint32_t tid = 0;
    if (!NumberArgument(c, 0, "thread id", tid)) {
        return kExitUsage;
    }
    link::CDeviceLink* deviceLink = link::GetLink();
    const auto owner = deviceLink ? OwnerOfThread(*deviceLink, tid) : std::nullopt;
    if (!owner) {
        // An empty owner means either an unknown thread or a failed link. The connection state
        // tells them apart and picks both the message and the exit code.
        const bool connected = deviceLink && deviceLink->IsConnected();
        c.err << "kinglet stack: "
              << (connected ? "no thread " + c.arguments.positional[0] + " on the device"
                            : std::string("the link to the device was lost"))
              << "\n";
        return connected ? kExitNotFound : kExitFailed;
    }

    // The engine reads the two settings where they live; here they are the
    // command line's symbol path and the setting's default, validation on.
    const std::string symbolPath = c.arguments.Value("symbols").value_or("");
    // Declared before the engine, as is the path, so both outlive it.
    const int32_t validatedSymbols = 1;
    symbols::SymbolEngine engine(symbolPath, validatedSymbols);
    if (!engine.initialise(&engine)) {
        c.err << "kinglet stack: cannot start the symbol engine\n";
        return kExitFailed;
    }
    Table table{{"Frame"}, {}};
    for (const auto& frame : symbols::DeviceCallStack(tid, symbols::kMaxCallStackFrames)) {
        CallStackEntry entry;
        entry.ownerProcess = *owner;
        entry.thread = tid;
        entry.frame = frame;
        symbols::resolveCallStackFrame(engine, symbols::DeviceModuleAt, entry);
        table.rows.push_back({protocol::Utf16ToUtf8(symbols::callStackRowText(entry))});
    }
    if (table.rows.empty()) {
        c.err << "kinglet stack: the device sent no call stack\n";
        return kExitFailed;
    }
    const auto format = ParseOutputFormat(c.arguments.Value("format").value_or("table"));
    // An unknown format name gives no value and falls back to the table form.
    c.out << RenderTable(table, format.value_or(OutputFormat::Table));
    return kExitOk;
}

} // namespace kinglet::cli
