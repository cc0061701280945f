#include "device_commands.h"

#include "command_support.h"
#include "crack_command.h"
#include "drivers_command.h"
#include "heap_map_command.h"
#include "kinglet/link/device_error_text.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"
#include "kinglet/link/link_text.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/device_constants.h"
#include "kinglet/protocol/protocol.h"
#include "number_argument.h"
#include "object_commands.h"
#include "raw_probe.h"
#include "stack_command.h"
#include "table_output.h"
#include "tool_commands.h"

#include <algorithm>
#include <vector>

namespace kinglet::cli {

namespace {

namespace wire = kinglet::protocol;

// An exchange cut short closes the link; one that completed leaves it open.
bool LinkAlive() {
    // No current link at all counts the same as a closed one.
    link::CDeviceLink* current = link::GetLink();
    return current && current->IsConnected();
}

int Find(const CommandContext& c) {
    // With both options given, --folders wins over --devices; with neither, the mode is 2.
    const uint32_t mode = c.arguments.Has("folders") ? 4 : c.arguments.Has("devices") ? 8 : 2;
    const auto folder = c.arguments.Value("in");
    const std::u16string pattern = wire::Utf8ToUtf16(c.arguments.positional[0]);
    const std::u16string folderText = wire::Utf8ToUtf16(folder.value_or(""));
    std::vector<wire::FindRecord> records;
    // A missing --in is passed as nullopt, which keeps it distinct from a folder given as empty
    // text. The pattern and the folder are named strings because the folder goes in as a view,
    // which needs its text alive during the call.
    link::DevFindFiles(pattern,
                       folder ? std::optional<std::u16string_view>(folderText) : std::nullopt,
                       c.arguments.Has("recurse"), mode, records);
    Table table{{"Path", "Attributes", "Size"}, {}};
    for (const auto& record : records) {
        const wire::FindView entry = record.view();
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        const uint64_t size = uint64_t{entry.SizeHigh()} << 32 | entry.SizeLow();
        table.rows.push_back(
            {entry.FullPath().ToUtf8(), Hex8(entry.Attributes()), std::to_string(size)});
    }
    const auto format = ParseOutputFormat(c.arguments.Value("format").value_or("table"));
    c.out << RenderTable(table, format.value_or(OutputFormat::Table));
    return kExitOk;
}

// Names are matched exactly, upper and lower case included. Text that is no known name is tried as
// a number, so a root can also be given by its key value; nullopt means that it is neither.
std::optional<uint32_t> RootKey(const std::string& text) {
    for (const auto& root : wire::kRootKeyNames) {
        if (wire::Utf16ToUtf8(root.name) == text) {
            return root.key;
        }
    }
    return ParseNumber(text);
}

int RegExport(const CommandContext& c) {
    const auto root = RootKey(c.arguments.positional[0]);
    if (!root) {
        c.err << "kinglet reg-export: unknown root key '" << c.arguments.positional[0] << "'\n";
        return kExitUsage;
    }
    // KEY is optional; without it the path below the root is empty.
    const std::string key = c.arguments.positional.size() > 1 ? c.arguments.positional[1] : "";
    std::vector<std::byte> text;
    // An export cut short closes the link: its partial text is not printed.
    const bool ok = link::DevExportRegistry(*root, wire::Utf8ToUtf16(key), text) && LinkAlive();
    if (!ok) {
        return Done(c, false, "the export did not complete");
    }
    // The export is a run of bytes holding little-endian UTF-16. Loading it unit by unit works
    // whatever the alignment of the buffer or the byte order of the host. Ten bytes give five
    // units, and a single byte left over at the end is dropped.
    std::u16string units(text.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = wire::LoadLE<char16_t>(text.data() + 2 * i);
    }
    c.out << wire::Utf16ToUtf8(units);
    return kExitOk;
}

int RegImport(const CommandContext& c) {
    return Done(c, link::DevImportRegistryFile(c.arguments.positional[0]),
                "could not send the file");
}

int RegFlush(const CommandContext& c) {
    // The request has no reply; an agent whose flush failed ends the session,
    // which the next exchange shows.
    std::byte name[protocol::ModuleNameLayout::kSize];
    // The module name is thrown away; the query serves only as that next exchange. The order
    // matters: the flush goes out first, the query then gives a broken session the chance to show,
    // and LinkAlive looks at the link last.
    const bool flushed = link::DevFlushRegistry() && link::DevGetModuleName(0, name) && LinkAlive();
    return Done(c, flushed, "flush failed");
}

int Capture(const CommandContext& c) {
    const auto bitmap = link::DevCaptureScreen();
    if (!bitmap) {
        return Done(c, false, "the device sent no screen capture");
    }
    // The file is opened only once the bitmap is in hand, so a failed capture leaves an existing
    // file as it was.
    return Done(c, WriteFile(c.arguments.positional[0], bitmap->data(), bitmap->size()),
                "could not write the file");
}

// Why a program did not start, naming it: the device's text where that names
// the program already, else after it.
std::string StartFailure(uint32_t error, const std::string& program) {
    const std::string text = link::DeviceErrorText(error, program);
    return text.find(program) != std::string::npos ? text : "cannot start " + program + ": " + text;
}

int Run(const CommandContext& c) {
    const auto& args = c.arguments.positional;
    std::string joined;
    for (std::size_t i = 1; i < args.size(); ++i) {
        joined += (i > 1 ? " " : "") + args[i];
    }
    const std::u16string path = wire::Utf8ToUtf16(args[0]);
    const std::u16string arguments = wire::Utf8ToUtf16(joined);
    const auto error = link::DevCreateProcessError(
        path, args.size() > 1 ? std::optional<std::u16string_view>(arguments) : std::nullopt, 0);
    if (!error) {
        return Done(c, false, "the request did not reach the device");
    }
    if (*error != 0) {
        c.err << "kinglet run: " << StartFailure(*error, args[0]) << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

// NumberArgument has already printed its message when it fails, so only the status is left to
// return. As with the other requests that use this failure text, kExitOk does not tell whether the
// device did what was asked.
int Kill(const CommandContext& c) {
    uint32_t pid = 0;
    return NumberArgument(c, 0, "process id", pid)
               ? Done(c, link::DevTerminateProcess(pid), "the request did not reach the device")
               : kExitUsage;
}

// The request is a template argument rather than a parameter, so each instance has the signature
// of a CommandHandler and can stand in the table directly.
template <bool (*Operation)(uint32_t)> int ThreadAction(const CommandContext& c) {
    uint32_t tid = 0;
    return NumberArgument(c, 0, "thread id", tid)
               ? Done(c, Operation(tid), "the request did not reach the device")
               : kExitUsage;
}

int Priority(const CommandContext& c) {
    uint32_t tid = 0;
    uint32_t priority = 0;
    // The test stops at the first argument that does not parse, so a single message is printed
    // even when both are bad.
    if (!NumberArgument(c, 0, "thread id", tid) || !NumberArgument(c, 1, "priority", priority)) {
        return kExitUsage;
    }
    // The value is unsigned, so the upper bound is the only one to test; 255 passes and 256 is
    // refused.
    if (priority > 255) {
        c.err << "kinglet priority: the priority must be 0 to 255\n";
        return kExitUsage;
    }
    return Done(c, link::DevSetThreadPriority(tid, priority),
                "the request did not reach the device");
}

int LoadModule(const CommandContext& c) {
    uint32_t pid = 0;
    if (!NumberArgument(c, 0, "process id", pid)) {
        return kExitUsage;
    }
    return Done(c, link::DevLoadModule(pid, wire::Utf8ToUtf16(c.arguments.positional[1])),
                "the request did not reach the device");
}

int UnloadModule(const CommandContext& c) {
    uint32_t pid = 0;
    uint32_t handle = 0;
    if (!NumberArgument(c, 0, "process id", pid) ||
        !NumberArgument(c, 1, "module handle", handle)) {
        return kExitUsage;
    }
    return Done(c, link::DevUnloadModule(pid, handle), "the request did not reach the device");
}

int Zones(const CommandContext& c) {
    const std::string& target = c.arguments.positional[0];
    if (target != "process" && target != "module") {
        c.err << "kinglet zones: the target is 'process' or 'module'\n";
        return kExitUsage;
    }
    uint32_t id = 0;
    if (!NumberArgument(c, 1, "id", id)) {
        return kExitUsage;
    }
    const bool byProcess = target == "process";
    // With --set the command sends the mask and ends; the zones are not read back or printed.
    if (const auto mask = c.arguments.Value("set")) {
        const auto value = ParseNumber(*mask);
        // kDebugZoneQuery is refused although it parses, so that a mask to set cannot be confused
        // with a query.
        if (!value || *value == wire::kDebugZoneQuery) {
            c.err << "kinglet zones: bad mask '" << *mask << "'\n";
            return kExitUsage;
        }
        return Done(c, link::DevSetDebugZones(*value, id, byProcess),
                    "the request did not reach the device");
    }
    wire::DebugZoneRecord record;
    if (!link::DevQueryDebugZones(id, byProcess, record.bytes())) {
        c.err << "kinglet zones: the query failed (device error " << link::GetLastError() << ")\n";
        return kExitFailed;
    }
    const wire::DebugZoneView zones = record.view();
    c.out << zones.ModuleName().ToUtf8() << "  mask " << Hex8(zones.ZoneMask()) << "\n";
    // Bit n of the mask belongs to zone n: mask 0x00000005 ticks zones 0 and 2. Zones without a
    // name are left out even when their bit is set. The shift requires kDebugZoneCount to be at
    // most 32.
    for (uint32_t zone = 0; zone < wire::kDebugZoneCount; ++zone) {
        const auto name = wire::ZoneNameOf(zones, zone);
        if (!name.empty()) {
            c.out << (zones.ZoneMask() & (1u << zone) ? "  [x] " : "  [ ] ") << zone << " "
                  << name.ToUtf8() << "\n";
        }
    }
    return kExitOk;
}

int ReadMemory(const CommandContext& c) {
    uint32_t pid = 0;
    uint32_t address = 0;
    uint32_t size = 0;
    if (!NumberArgument(c, 0, "process id", pid) || !NumberArgument(c, 1, "address", address) ||
        !NumberArgument(c, 2, "size", size)) {
        return kExitUsage;
    }
    // The limit is tested before the buffer is allocated, so a mistyped size costs neither memory
    // nor a request.
    if (size > kMaxRawReplyBytes) {
        c.err << "kinglet read-memory: at most " << kMaxRawReplyBytes << " bytes at a time\n";
        return kExitUsage;
    }
    std::vector<unsigned char> bytes(size);
    uint32_t got = 0;
    if (!link::DevReadMemory(pid, address, bytes.data(), size, &got)) {
        return Done(c, false, "no reply from the device");
    }
    // The reply may be shorter than the request. Cutting the buffer to the bytes received keeps
    // its zero filling out of the dump: 256 asked and 100 received show 100. The minimum keeps a
    // larger count from growing the buffer.
    bytes.resize(std::min(got, size));
    c.out << HexDump(bytes, address);
    return kExitOk;
}

int ReadPhysical(const CommandContext& c) {
    uint32_t address = 0;
    uint32_t size = 0;
    if (!NumberArgument(c, 0, "address", address) || !NumberArgument(c, 1, "size", size)) {
        return kExitUsage;
    }
    const auto bytes = link::DevReadPhysical(address, size);
    if (!bytes) {
        return Done(c, false, "the device sent no physical memory");
    }
    // The length written is that of the data received, not the size asked for.
    return Done(c, WriteFile(c.arguments.positional[2], bytes->data(), bytes->size()),
                "could not write the file");
}

// Each row follows the field order of DeviceCommand. The number is the count of required arguments
// and has to cover each index a handler uses without a test: ReadPhysical reads index 2, so its
// row says 3. Optional arguments such as KEY are not counted; their handlers test for them. A
// closing `true` sets `namesProcess`, and rows without it keep false.
constexpr DeviceCommand kCommands[] = {
    {"module-at", "ADDR",
     "the module that contains an address, and the address as a 64 KB base and offset", 1,
     ModuleAt},
    {"crack", "ADDR [--symbols PATH]",
     "the module, function, line and source text of an address, the image found along PATH", 1,
     CrackAddress},
    {"find", "PATTERN [--in FOLDER] [--recurse] [--folders|--devices]",
     "search the device's files, folders or device names", 1, Find},
    {"reg-export", "ROOT [KEY]", "print the registry below a key (ROOT: HKEY_LOCAL_MACHINE, ...)",
     1, RegExport},
    {"reg-import", "FILE", "send a registry file to the device", 1, RegImport},
    {"reg-flush", "", "make the device write its registry to storage", 0, RegFlush},
    {"capture", "FILE.bmp", "save the device's screen as a bitmap", 1, Capture},
    {"run", "PROGRAM [ARGS...]", "start a program on the device", 1, Run},
    {"kill", "PID", "terminate a process", 1, Kill, true},
    {"suspend", "TID", "suspend a thread", 1, ThreadAction<link::DevSuspendThread>},
    {"resume", "TID", "resume a thread", 1, ThreadAction<link::DevResumeThread>},
    {"priority", "TID N", "set a thread's priority (0 to 255)", 2, Priority},
    {"load-module", "PID NAME", "load a library into a process", 2, LoadModule, true},
    {"unload-module", "PID HANDLE", "unload a library from a process", 2, UnloadModule, true},
    {"zones", "process|module ID [--set MASK]", "show or set debug zones", 2, Zones},
    {"heap-map", "PID [--compact] [--format table|csv|json]",
     "the heap map of a process: its heaps and the blocks of each category", 1, HeapMapCommand,
     true},
    {"drivers", "[activate|deactivate KEY [--yes]] [--format table|csv|json]",
     "the loaded and the offered drivers with their values; load or unload one", 0, DriversCommand},
    {"read-memory", "PID ADDR SIZE", "hex dump of a process's memory", 3, ReadMemory},
    {"read-physical", "ADDR SIZE FILE", "save physical memory to a file", 3, ReadPhysical},
    {"object-details", "PID HANDLE", "the kernel object details of a handle", 2, ObjectDetails,
     true},
    {"loaded-by", "PID MODULE", "the processes that have a module of the process loaded", 2,
     LoadedBy, true},
    {"close-window", "HWND", "ask a window to close", 1, CloseWindowCommand},
    {"bring-to-top", "HWND", "bring a window to the top", 1, BringToTop},
    {"stack", "TID [--symbols PATH]",
     "a thread's call stack, each frame resolved through the images and symbols along PATH", 1,
     SymbolizedStack},
};

} // namespace

// The list is built on the first call and not changed afterwards. The returned span, and the
// pointers FindDeviceCommand takes from it, therefore stay valid until the program ends.
std::span<const DeviceCommand> DeviceCommands() {
    // The device tools' commands first, then the rest in their table's order.
    static const std::vector<DeviceCommand> all = [] {
        // ToolCommands is called twice here, so both calls have to give views of the same sequence
        // for the two iterators to form a range.
        std::vector<DeviceCommand> commands(ToolCommands().begin(), ToolCommands().end());
        commands.insert(commands.end(), std::begin(kCommands), std::end(kCommands));
        return commands;
    }();
    return all;
}

// The first match wins, so a tool command would hide a row of kCommands with the same name. An
// unknown name gives null, which the caller has to test.
const DeviceCommand* FindDeviceCommand(const std::string& name) {
    for (const DeviceCommand& command : DeviceCommands()) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

} // namespace kinglet::cli
