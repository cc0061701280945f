/*
 * Runs four commands on a device's objects and turns each outcome into an exit status. The two
 * that inspect a process load its handles or modules into a local list, look up one record there
 * and print text made from it. The two that act on a window pass its handle to a request and
 * report through Done whether that worked. Arguments are parsed before the link is fetched, so a
 * usage mistake ends the command early.
 */
#include "object_commands.h"

#include "command_support.h"
#include "headless_list.h"
#include "kinglet/link/action_requests_adapter.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"
#include "kinglet/lists/actions/module_users.h"
#include "kinglet/lists/actions/object_details.h"
#include "kinglet/lists/actions/window_actions.h"
#include "kinglet/lists/handle_kind.h"
#include "kinglet/lists/module_kind.h"
#include "kinglet/protocol/protocol.h"
#include "link_environment.h"
#include "number_argument.h"

#include <algorithm>

namespace kinglet::cli {

namespace {

namespace wire = kinglet::protocol;

constexpr char kNotSent[] = "the request did not reach the device";

// Fetches a kind's records for one process the way the monitor's lower pane does.
template <class Kind> struct ProcessObjects {
    ProcessObjects(link::CDeviceLink& deviceLink, uint32_t processId) : environment(deviceLink) {
        // The process must be selected before Attach, since attaching performs the first fetch
        // with the environment's process id.
        environment.SelectProcess(processId);
        kind.Attach(&list);
    }
    LinkEnvironment environment;
    // Built from the environment, so it has to be declared after it: members are initialised in
    // declaration order.
    Kind kind{environment};
    HeadlessList list;
};

bool SameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               // Folds ASCII letters only: 'K' (75) becomes 107 like 'k', while other characters
               // must match exactly.
               const auto lower = [](char16_t u) { return u >= u'A' && u <= u'Z' ? u + 32 : u; };
               return lower(x) == lower(y);
           });
}

// The module of the process named by text: its file name, or its load address
// or handle as a number.
const uint8_t* FindModule(const lists::CModuleKind& kind, const HeadlessList& list,
                          const std::string& text) {
    const std::u16string name = wire::Utf8ToUtf16(text);
    const auto number = ParseNumber(text);
    // The first matching row wins. A text such as "4096" is tried in each row both as a file name
    // and as an address or handle; one that is no number can match by name only.
    for (int row = 0; row < list.RowCount(); ++row) {
        const uint8_t* record = kind.RecordOfRow(row);
        const wire::ModuleView module(record);
        if (SameName(module.ModuleName().ToU16String(), name) ||
            (number && (module.LoadAddress() == *number || module.ModuleHandle() == *number))) {
            return record;
        }
    }
    return nullptr;
}

} // namespace

int ObjectDetails(const CommandContext& c) {
    uint32_t pid = 0;
    uint32_t handle = 0;
    if (!NumberArgument(c, 0, "process id", pid) || !NumberArgument(c, 1, "handle", handle)) {
        return kExitUsage;
    }
    link::CDeviceLink* deviceLink = link::GetLink();
    if (deviceLink == nullptr) {
        return Done(c, false, kNotSent);
    }
    ProcessObjects<lists::CHandleKind> handles(*deviceLink, pid);
    // The handle value itself is the key, so no walk over the rows is needed.
    const uint8_t* record = handles.kind.Store().Find(handle);
    if (record == nullptr) {
        c.err << "kinglet object-details: process " << pid << " has no handle "
              << c.arguments.positional[1] << "\n";
        return kExitNotFound;
    }
    const auto osMajor = handles.environment.ListLink()->OsMajor();
    for (const auto& line : lists::actions::ObjectDetailLines(wire::HandleView(record), osMajor)) {
        c.out << (line.separator ? "--" : line.text) << "\n";
    }
    return kExitOk;
}

int LoadedBy(const CommandContext& c) {
    uint32_t pid = 0;
    if (!NumberArgument(c, 0, "process id", pid)) {
        return kExitUsage;
    }
    link::CDeviceLink* deviceLink = link::GetLink();
    if (deviceLink == nullptr) {
        return Done(c, false, kNotSent);
    }
    ProcessObjects<lists::CModuleKind> modules(*deviceLink, pid);
    const uint8_t* record = FindModule(modules.kind, modules.list, c.arguments.positional[1]);
    if (record == nullptr) {
        c.err << "kinglet loaded-by: process " << pid << " has no module '"
              << c.arguments.positional[1] << "'\n";
        return kExitNotFound;
    }
    // The users are looked up by the record's module id; the text the user typed only serves to
    // find that record.
    const std::string text = lists::actions::ModuleUsersText(*modules.environment.ListLink(),
                                                             wire::ModuleView(record).ModuleId());
    // The returned text carries no error of its own, so the link is checked afterwards; if it
    // dropped during the query, the text is not printed.
    if (!deviceLink->IsConnected()) {
        return Done(c, false, kNotSent);
    }
    c.out << text;
    return kExitOk;
}

int CloseWindowCommand(const CommandContext& c) {
    uint32_t window = 0;
    if (!NumberArgument(c, 0, "window handle", window)) {
        return kExitUsage;
    }
    link::CActionRequestsAdapter requests;
    return Done(c, lists::actions::CloseWindow(requests, window), kNotSent);
}

int BringToTop(const CommandContext& c) {
    uint32_t window = 0;
    if (!NumberArgument(c, 0, "window handle", window)) {
        return kExitUsage;
    }
    link::CActionRequestsAdapter requests;
    return Done(c, requests.BringWindowToTop(window), kNotSent);
}

} // namespace kinglet::cli
