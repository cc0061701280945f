#include "stack_command.h"

#include <optional>
#include <vector>

#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/protocol.h"
#include "kinglet/symbols/call_stack_frames.h"
#include "kinglet/symbols/text_encoding.h"
#include "raw_probe.h"
#include "table_output.h"

namespace kinglet::cli {

namespace {

namespace wire = kinglet::protocol;
using symbols::CallStackEntry;

constexpr uint32_t kMaxFrames = 100;

// The owner process of a thread, from the device's thread list.
std::optional<uint32_t> OwnerOfThread(link::CDeviceLink& deviceLink, uint32_t threadId) {
    const bool x86 = deviceLink.GetDeviceInfo()->processorArchitecture == wire::kArchitectureX86;
    const uint32_t size = x86 ? wire::ThreadX86Layout::kSize : wire::ThreadArmLayout::kSize;
    if (!link::SendRequest(&deviceLink, wire::CMD_LIST_THREADS, 0, nullptr, 0)) {
        return std::nullopt;
    }
    std::optional<uint32_t> owner;
    std::vector<std::byte> record(size);
    for (;;) {
        uint32_t read = 0;
        if (!platman::Succeeded(deviceLink.Read(record.data(), size, &read)) || read != size) {
            return std::nullopt;
        }
        const wire::ThreadCommonView thread(record.data());
        if (thread.IsEndOfList()) {
            return owner;
        }
        if (thread.ThreadId() == threadId) {
            owner = thread.OwnerProcessId();
        }
    }
}

std::vector<symbols::RawCallFrame> CallStackOf(uint32_t threadId) {
    std::vector<std::byte> bytes(kMaxFrames * wire::CallFrameLayout::kSize);
    const uint32_t count = std::min(link::DevGetCallStack(threadId, kMaxFrames, bytes), kMaxFrames);
    std::vector<symbols::RawCallFrame> frames;
    for (uint32_t i = 0; i < count; ++i) {
        frames.push_back(symbols::RawCallFrame::from(
            wire::CallFrameView(bytes.data() + i * wire::CallFrameLayout::kSize)));
    }
    return frames;
}

bool DeviceModuleAt(uint32_t address, symbols::DeviceModule& module) {
    wire::ModuleInfoRecord record;
    if (!link::DevGetModuleInfo(address, record.bytes())) {
        return false;
    }
    module = symbols::deviceModuleFrom(record.view());
    return true;
}

}  // namespace

int SymbolizedStack(const CommandContext& c) {
    const auto tid = ParseNumber(c.arguments.positional[0]);
    if (!tid) {
        c.err << "kinglet stack: bad thread id '" << c.arguments.positional[0] << "'\n";
        return kExitUsage;
    }
    link::CDeviceLink* deviceLink = link::GetLink();
    const auto owner = deviceLink ? OwnerOfThread(*deviceLink, *tid) : std::nullopt;
    if (!owner) {
        const bool connected = deviceLink && deviceLink->IsConnected();
        c.err << "kinglet stack: "
              << (connected ? "no thread " + c.arguments.positional[0] + " on the device"
                            : std::string("the link to the device was lost"))
              << "\n";
        return connected ? kExitNotFound : kExitFailed;
    }

    // The engine reads the two settings where they live; here they are the
    // command line's symbol path and the setting's default, validation on.
    const std::string path = c.arguments.Value("symbols").value_or("");
    const std::wstring symbolPath = symbols::toWide(path);
    const int32_t validatedSymbols = 1;
    symbols::SymbolEngine engine(symbolPath, validatedSymbols);
    if (!engine.initialise(&engine)) {
        c.err << "kinglet stack: cannot start the symbol engine\n";
        return kExitFailed;
    }
    Table table{{"Frame"}, {}};
    for (const auto& frame : CallStackOf(*tid)) {
        CallStackEntry entry;
        entry.ownerProcess = *owner;
        entry.thread = *tid;
        entry.frame = frame;
        symbols::resolveCallStackFrame(engine, DeviceModuleAt, entry);
        table.rows.push_back({symbols::toUtf8(symbols::callStackRowText(entry))});
    }
    if (table.rows.empty()) {
        c.err << "kinglet stack: the device sent no call stack\n";
        return kExitFailed;
    }
    const auto format = ParseOutputFormat(c.arguments.Value("format").value_or("table"));
    c.out << RenderTable(table, format.value_or(OutputFormat::Table));
    return kExitOk;
}

}  // namespace kinglet::cli
