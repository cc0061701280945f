#include "object_commands.h"

#include "headless_list.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"
#include "kinglet/lists/actions/link_action_requests.h"
#include "kinglet/lists/actions/module_users.h"
#include "kinglet/lists/actions/object_details.h"
#include "kinglet/lists/actions/window_actions.h"
#include "kinglet/lists/handle_kind.h"
#include "kinglet/lists/module_kind.h"
#include "kinglet/protocol/protocol.h"
#include "link_environment.h"
#include "raw_probe.h"

#include <algorithm>

namespace kinglet::cli {

namespace {

namespace wire = kinglet::protocol;

bool Number(const CommandContext& c, std::size_t index, const char* what, uint32_t& value) {
    const auto parsed = ParseNumber(c.arguments.positional[index]);
    if (!parsed) {
        c.err << "kinglet " << c.arguments.command << ": bad " << what << " '"
              << c.arguments.positional[index] << "'\n";
        return false;
    }
    value = *parsed;
    return true;
}

int Sent(const CommandContext& c, bool ok) {
    if (!ok) {
        c.err << "kinglet " << c.arguments.command << ": the request did not reach the device\n";
        return kExitFailed;
    }
    return kExitOk;
}

// Fetches a kind's records for one process the way the monitor's lower pane does.
template <class Kind> struct ProcessObjects {
    ProcessObjects(link::CDeviceLink& deviceLink, uint32_t processId) : environment(deviceLink) {
        environment.SelectProcess(processId);
        kind.Attach(&list);
    }
    LinkEnvironment environment;
    Kind kind{environment};
    HeadlessList list;
};

bool SameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               const auto lower = [](char16_t u) { return u >= u'A' && u <= u'Z' ? u + 32 : u; };
               return lower(x) == lower(y);
           });
}

// The module of the process named by text: its file name, or its load address
// or handle as a number.
const uint8_t* FindModule(const HeadlessList& list, const std::string& text) {
    const std::u16string name = wire::Utf8ToUtf16(text);
    const auto number = ParseNumber(text);
    for (int row = 0; row < list.RowCount(); ++row) {
        const uint8_t* record = list.RowDataAt(row);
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
    if (!Number(c, 0, "process id", pid) || !Number(c, 1, "handle", handle)) {
        return kExitUsage;
    }
    link::CDeviceLink* deviceLink = link::GetLink();
    if (deviceLink == nullptr) {
        return Sent(c, false);
    }
    ProcessObjects<lists::CHandleKind> handles(*deviceLink, pid);
    const uint8_t* record = handles.kind.Store().Find(handle);
    if (record == nullptr) {
        c.err << "kinglet object-details: process " << pid << " has no handle "
              << c.arguments.positional[1] << "\n";
        return kExitNotFound;
    }
    const auto osMajor = handles.environment.OsMajor();
    for (const auto& line : lists::actions::ObjectDetailLines(wire::HandleView(record), osMajor)) {
        c.out << (line.separator ? "--" : line.text) << "\n";
    }
    return kExitOk;
}

int LoadedBy(const CommandContext& c) {
    uint32_t pid = 0;
    if (!Number(c, 0, "process id", pid)) {
        return kExitUsage;
    }
    link::CDeviceLink* deviceLink = link::GetLink();
    if (deviceLink == nullptr) {
        return Sent(c, false);
    }
    ProcessObjects<lists::CModuleKind> modules(*deviceLink, pid);
    const uint8_t* record = FindModule(modules.list, c.arguments.positional[1]);
    if (record == nullptr) {
        c.err << "kinglet loaded-by: process " << pid << " has no module '"
              << c.arguments.positional[1] << "'\n";
        return kExitNotFound;
    }
    const std::string text =
        lists::actions::ModuleUsersText(modules.environment, wire::ModuleView(record).ModuleId());
    if (!deviceLink->IsConnected()) {
        return Sent(c, false);
    }
    c.out << text;
    return kExitOk;
}

int CloseWindowCommand(const CommandContext& c) {
    uint32_t window = 0;
    if (!Number(c, 0, "window handle", window)) {
        return kExitUsage;
    }
    lists::actions::LinkActionRequests requests;
    return Sent(c, lists::actions::CloseWindow(requests, window));
}

int BringToTop(const CommandContext& c) {
    uint32_t window = 0;
    if (!Number(c, 0, "window handle", window)) {
        return kExitUsage;
    }
    lists::actions::LinkActionRequests requests;
    return Sent(c, requests.BringWindowToTop(window));
}

} // namespace kinglet::cli
