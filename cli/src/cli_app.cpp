#include "cli_app.h"

#include "built_in_device_command.h"
#include "cli_session.h"
#include "device_commands.h"
#include "kinglet/link/device_link.h"
#include "kinglet/lists/process_kind.h"
#include "link_environment.h"
#include "list_command.h"
#include "number_argument.h"
#include "pc_registry_command.h"
#include "raw_probe.h"
#include "snapshot_commands.h"
#include "watch_command.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace kinglet::cli {

namespace {

struct ListCommandHelp {
    const char* name;
    const char* usage;
    const char* summary;
};

// Serves both the help text and the dispatch: a name found here is routed to RunList. A new row
// therefore also needs NeedsProcessId and MakeKind to handle its name.
constexpr ListCommandHelp kListCommands[] = {
    {"ps", "", "the device's processes"},
    {"threads", "PID", "the threads of a process"},
    {"modules", "PID", "the modules of a process"},
    {"handles", "PID", "the handles of a process"},
    {"windows", "PID", "the windows of a process"},
    {"heaps", "PID", "the heap blocks of a process"},
    {"memory", "PID [--global]", "the memory map of a process (or of the whole address space)"},
};

constexpr char kListOptions[] =
    "  list options: [--columns NAME,...|all] [--sort NAME [--desc]] [--format table|csv|json]\n"
    "                [--filter TEXT] [--watch MS]\n"
    "                (--filter: only the rows with a shown cell that contains TEXT, any case)\n";
constexpr char kRawUsage[] =
    "raw --request 'COMMAND PARAM [PAYLOADHEX]' --reply SHAPE [...] [--format json]";
constexpr char kRawShapes[] =
    "  SHAPE: none, fixed:N, list:N, counted, counted:N, chunked or physical\n";

const ListCommandHelp* FindListCommand(const std::string& name) {
    for (const auto& command : kListCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

// Attaches a throwaway process list that shows nothing and looks the id up in its records. False
// does not say why the record is absent, so CheckProcessArgument asks the link afterwards.
bool ProcessKnown(LinkEnvironment& environment, uint32_t processId) {
    lists::CProcessKind processes(environment);
    HeadlessList list;
    processes.Attach(&list);
    return processes.RecordOf(processId) != nullptr;
}

// The process id of the first argument, which the device must list.
int CheckProcessArgument(const Arguments& arguments, LinkEnvironment& environment,
                         std::ostream& err, uint32_t& pid) {
    // Relies on CheckUsage having made sure that a first argument exists.
    const auto parsed = ParseNumber(arguments.positional[0]);
    if (!parsed) {
        err << "kinglet " << arguments.command << ": bad process id '" << arguments.positional[0]
            << "'\n";
        return kExitUsage;
    }
    pid = *parsed;
    if (!ProcessKnown(environment, pid)) {
        // A lost link also leaves the process unfound, so the connection decides between "no such
        // process" and a link failure, each with its own exit status.
        const bool connected = environment.ListLink()->IsConnected();
        err << "kinglet " << arguments.command << ": "
            << (connected ? "no process " + arguments.positional[0] + " on the device"
                          : std::string("the link to the device was lost"))
            << "\n";
        return connected ? kExitNotFound : kExitFailed;
    }
    return kExitOk;
}

std::optional<OutputFormat> FormatOption(const Arguments& arguments, std::ostream& err) {
    const std::string name = arguments.Value("format").value_or("table");
    const auto format = ParseOutputFormat(name);
    if (!format) {
        err << "kinglet: unknown format '" << name << "' (table, csv or json)\n";
    }
    return format;
}

// A single streamed listing: the rows that arrived whole are printed, then
// any failure.
int RunStreamedList(const Arguments& arguments, ListPrinter& printer, OutputFormat format,
                    std::ostream& out, std::ostream& err) {
    std::string error;
    const auto printed = printer.PrintAsItArrives(out, format, error);
    if (!printed) {
        err << "kinglet " << arguments.command << ": " << error << "\n";
        return kExitUsage;
    }
    switch (*printed) {
    case StreamedList::Whole:
        return kExitOk;
    case StreamedList::Broken:
        err << "kinglet " << arguments.command << ": the link to the device was lost\n";
        return kExitFailed;
    case StreamedList::OutOfOrder:
        break;
    }
    err << "kinglet " << arguments.command
        << ": the device sent the list out of its order; --sort lists it whole\n";
    return kExitFailed;
}

int RunList(const Arguments& arguments, link::CDeviceLink& link, std::ostream& out,
            std::ostream& err) {
    const auto format = FormatOption(arguments, err);
    if (!format) {
        return kExitUsage;
    }
    LinkEnvironment environment(link);
    if (NeedsProcessId(arguments.command)) {
        uint32_t pid = 0;
        if (const int status = CheckProcessArgument(arguments, environment, err, pid);
            status != kExitOk) {
            return status;
        }
        environment.SelectProcess(pid);
        environment.SetGlobalMemory(arguments.Has("global"));
    }
    ListOptions options;
    options.columns = SplitColumns(arguments.Value("columns").value_or(""));
    options.sortColumn = arguments.Value("sort");
    options.descending = arguments.Has("desc");
    options.filter = arguments.Value("filter").value_or("");

    const auto kind = MakeKind(arguments.command, environment);
    ListPrinter printer(*kind, options);
    const auto watch = arguments.Value("watch");
    const auto periodMs = watch ? ParseNumber(*watch) : std::optional<uint32_t>(0);
    if (!periodMs) {
        err << "kinglet: bad --watch period '" << *watch << "'\n";
        return kExitUsage;
    }
    // A watch refreshes the kind's rows in place, so only a single listing
    // streams.
    if (*periodMs == 0 && printer.Streams(*format)) {
        return RunStreamedList(arguments, printer, *format, out, err);
    }
    for (;;) {
        std::string error;
        if (!printer.Refresh(error)) {
            err << "kinglet " << arguments.command << ": " << error << "\n";
            return kExitUsage;
        }
        if (!link.IsConnected()) {
            err << "kinglet " << arguments.command << ": the link to the device was lost\n";
            return kExitFailed;
        }
        if (*periodMs != 0) {
            out << "\x1b[H\x1b[2J"; // home and clear, like a terminal process monitor
        }
        printer.Print(out, *format);
        if (*periodMs == 0) {
            return kExitOk;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(*periodMs));
    }
}

int RunRaw(const Arguments& arguments, link::CDeviceLink& link, std::ostream& out,
           std::ostream& err) {
    const auto& requests = arguments.Values("request");
    const auto& replies = arguments.Values("reply");
    // Requests and replies pair up by position, the first with the first, however they are mixed
    // on the command line. Two requests with one reply are refused.
    if (requests.empty() || requests.size() != replies.size()) {
        err << "kinglet raw: give every --request its --reply\n";
        return kExitUsage;
    }
    const auto format = FormatOption(arguments, err);
    if (!format) {
        return kExitUsage;
    }
    // Every request is parsed before the first is sent, so a mistake in the third leaves the
    // device untouched by the first two.
    std::vector<RawRequest> parsed;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        std::string error;
        auto request = ParseRawRequest(requests[i], replies[i], error);
        if (!request) {
            err << "kinglet raw: " << error << "\n";
            return kExitUsage;
        }
        parsed.push_back(std::move(*request));
    }
    const auto results = RunRawRequests(link, parsed);
    out << RenderRawResults(results, *format);
    // Fewer results than requests count as failure. The size test must come first, as it also
    // guards back(): parsed is not empty here, so equal sizes mean there is a last result.
    const bool allOk = results.size() == parsed.size() && results.back().ok;
    return allOk ? kExitOk : kExitFailed;
}

// Checks the command and its argument count before anything is connected.
bool CheckUsage(const Arguments& arguments, std::ostream& err) {
    std::size_t required = 0;
    if (const auto* list = FindListCommand(arguments.command)) {
        required = NeedsProcessId(list->name) ? 1 : 0;
    } else if (const auto* device = FindDeviceCommand(arguments.command)) {
        required = device->positionalCount;
    } else if (arguments.command == kSnapshotCommand || arguments.command == kWatchCommand) {
        required = 1;
    } else if (arguments.command != "raw") {
        err << "kinglet: unknown command '" << arguments.command
            << "' (kinglet --help lists them)\n";
        return false;
    }
    if (arguments.positional.size() < required) {
        err << "kinglet " << arguments.command << ": missing arguments\n"
            << HelpText(arguments.command);
        return false;
    }
    return true;
}

} // namespace

std::string HelpText(const std::string& command) {
    std::ostringstream text;
    const auto line = [&](const char* name, const char* usage, const char* summary) {
        text << "  kinglet " << name << (*usage ? " " : "") << usage << "\n      " << summary
             << "\n";
    };
    if (const auto* list = FindListCommand(command)) {
        line(list->name, list->usage, list->summary);
        text << kListOptions;
    } else if (const auto* device = FindDeviceCommand(command)) {
        line(device->name, device->usage, device->summary);
    } else if (command == "device") {
        line("device", kDeviceControlUsage, kDeviceControlSummary);
    } else if (command == "raw") {
        text << "  kinglet " << kRawUsage << "\n" << kRawShapes;
    } else if (command == kPcRegistryCommand) {
        line(kPcRegistryCommand, kPcRegistryUsage, kPcRegistrySummary);
    } else if (command == kSnapshotCommand) {
        line(kSnapshotCommand, kSnapshotUsage, kSnapshotSummary);
    } else if (command == kDiffCommand) {
        line(kDiffCommand, kDiffUsage, kDiffSummary);
    } else if (command == kWatchCommand) {
        line(kWatchCommand, kWatchUsage, kWatchSummary);
    } else {
        text << "usage: kinglet [--device NAME] [--reply-timeout SECONDS] COMMAND [ARGUMENTS]\n"
             << "      (--reply-timeout: how long a reply may be awaited, 30 s unless set; 0 "
                "waits without end)\n\n";
        line("devices", "", "the devices of the device store and the built-in ones");
        line("device", kDeviceControlUsage, kDeviceControlSummary);
        for (const auto& each : kListCommands) {
            line(each.name, each.usage, each.summary);
        }
        text << kListOptions;
        for (const auto& each : DeviceCommands()) {
            line(each.name, each.usage, each.summary);
        }
        text << "  kinglet " << kRawUsage << "\n      send requests as they stand and dump "
             << "the replies\n"
             << kRawShapes;
        line(kPcRegistryCommand, kPcRegistryUsage, kPcRegistrySummary);
        line(kSnapshotCommand, kSnapshotUsage, kSnapshotSummary);
        line(kDiffCommand, kDiffUsage, kDiffSummary);
        line(kWatchCommand, kWatchUsage, kWatchSummary);
    }
    return text.str();
}

int RunOnLink(const Arguments& arguments, link::CDeviceLink& link, std::ostream& out,
              std::ostream& err) {
    if (FindListCommand(arguments.command) != nullptr) {
        return RunList(arguments, link, out, err);
    }
    if (arguments.command == "raw") {
        return RunRaw(arguments, link, out, err);
    }
    if (arguments.command == kSnapshotCommand) {
        return RunSnapshot(arguments, link, out, err);
    }
    if (arguments.command == kWatchCommand) {
        LinkEnvironment environment(link);
        uint32_t pid = 0;
        if (const int status = CheckProcessArgument(arguments, environment, err, pid);
            status != kExitOk) {
            return status;
        }
        return RunWatch(arguments, pid, link, out, err);
    }
    const DeviceCommand* command = FindDeviceCommand(arguments.command);
    if (command->namesProcess) {
        LinkEnvironment environment(link);
        uint32_t pid = 0;
        if (const int status = CheckProcessArgument(arguments, environment, err, pid);
            status != kExitOk) {
            return status;
        }
    }
    return command->run(CommandContext{arguments, out, err});
}

int RunKinglet(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto arguments = ParseArguments(words, error);
    if (!arguments) {
        err << "kinglet: " << error << "\n";
        return kExitUsage;
    }
    if (arguments->Has("help") || arguments->command == "help") {
        out << HelpText(arguments->command == "help" && !arguments->positional.empty()
                            ? arguments->positional[0]
                            : arguments->command);
        return kExitOk;
    }
    if (arguments->command.empty()) {
        err << HelpText();
        return kExitUsage;
    }
    if (arguments->command == kPcRegistryCommand) {
        return RunPcRegistry(*arguments, out, err);
    }
    if (arguments->command == kDiffCommand) {
        return RunDiff(*arguments, out, err);
    }
    // How long a reply may keep the terminal waiting before the device counts
    // as lost.
    std::optional<uint32_t> replySeconds;
    if (const auto text = arguments->Value("reply-timeout")) {
        replySeconds = ParseNumber(*text);
        if (!replySeconds) {
            err << "kinglet: --reply-timeout needs a number of seconds\n";
            return kExitUsage;
        }
    }
    Session session(arguments->Value("device"), err);
    if (replySeconds)
        session.Link().SetReplyTimeout(std::chrono::seconds(*replySeconds));
    if (arguments->command == "devices") {
        const auto names = session.DeviceNames();
        for (const auto& name : names.value_or(std::vector<std::string>{})) {
            out << name << "\n";
        }
        return names ? kExitOk : kExitFailed;
    }
    if (arguments->command == "device") {
        return RunDeviceControl(*arguments, session.Setup(), out, err);
    }
    if (!CheckUsage(*arguments, err)) {
        return kExitUsage;
    }
    if (!session.Connect()) {
        err << "kinglet: cannot reach the device\n";
        return kExitNoDevice;
    }
    return RunOnLink(*arguments, session.Link(), out, err);
}

} // namespace kinglet::cli
