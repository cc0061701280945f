/*
 * Lists the drivers, or loads or unloads one and then reads the lists again to see whether it
 * happened. DriversCommand fills the model with Refresh, tests the link, and passes the model to
 * PrintLists, Activate or Deactivate. The two actions use indexes into the model's lists, which
 * hold only until the next Refresh, so they copy what they need beforehand and search afresh
 * afterwards.
 */
#include "drivers_command.h"

#include "kinglet/drivers/drivers_model.h"
#include "kinglet/drivers/link_driver_requests.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"
#include "table_output.h"

#include <iostream>
#include <optional>
#include <string>

namespace kinglet::cli {

namespace {

namespace dr = kinglet::drivers;

// The dialog's questions in the terminal: --yes answers them, otherwise the
// user does on standard input.
class TerminalQuestions final : public dr::IQuestionPort {
public:
    TerminalQuestions(std::ostream& err, bool answeredYes) : m_err(err), m_yes(answeredYes) {}
    bool AskYesNo(const std::string& question) override {
        if (m_yes) {
            return true;
        }
        // The question goes to the error stream, which keeps it out of redirected output, and is
        // flushed so that it shows before the wait for input.
        m_err << question << " [y/N] " << std::flush;
        std::string answer;
        // Only "y" and "yes" in lower case agree. An empty line, other text or the end of the
        // input means no.
        return std::getline(std::cin, answer) && (answer == "y" || answer == "yes");
    }

private:
    std::ostream& m_err;
    bool m_yes;
};

bool Connected() {
    link::CDeviceLink* deviceLink = link::GetLink();
    return deviceLink != nullptr && deviceLink->IsConnected();
}

// Case is ignored, and of several equal entries the first is taken.
std::optional<std::size_t> Find(const std::vector<dr::DriverEntry>& entries,
                                const std::string& key) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (dr::EqualsNoCase(entries[i].text, key)) {
            return i;
        }
    }
    return std::nullopt;
}

void PrintLists(const CommandContext& c, const dr::DriversModel& model, OutputFormat format) {
    Table table{{"List", "Driver", "Name", "Value"}, {}};
    const auto add = [&](const char* list, const std::vector<dr::DriverEntry>& entries) {
        for (const dr::DriverEntry& entry : entries) {
            // A driver takes one row for each of its values, with its key repeated; one for which
            // ValueRowsOf gives nothing does not appear.
            for (const auto& [name, value] : dr::DriversModel::ValueRowsOf(entry)) {
                table.rows.push_back({list, entry.text, name, value});
            }
        }
    };
    add("Active", model.Loaded());
    add("Available", model.Available());
    c.out << RenderTable(table, format);
}

int Activate(const CommandContext& c, dr::DriversModel& model, const std::string& key) {
    const auto offered = Find(model.Available(), key);
    if (!offered) {
        c.err << "kinglet drivers: the registry offers no driver " << key << "\n";
        return kExitNotFound;
    }
    // This is a copy in the list's own spelling, not the one typed. It has to outlive the Refresh
    // below, which renews the list it comes from.
    const std::string path = model.Available()[*offered].text;
    if (!model.CanActivate(*offered)) {
        c.err << "kinglet drivers: " << path << " is loaded already\n";
        return kExitFailed;
    }
    if (!model.Activate(*offered)) {
        c.err << "kinglet drivers: " << path << " was not activated\n";
        return kExitFailed;
    }
    // The device does not answer the request: the driver's Active key tells.
    model.Refresh();
    if (!Find(model.Loaded(), path)) {
        c.err << "kinglet drivers: the device did not load " << path << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

int Deactivate(const CommandContext& c, dr::DriversModel& model, const std::string& key) {
    const auto loaded = Find(model.Loaded(), key);
    if (!loaded) {
        c.err << "kinglet drivers: no loaded driver " << key << "\n";
        return kExitNotFound;
    }
    const std::string path = model.Loaded()[*loaded].text;
    if (!model.CanDeactivate(*loaded)) {
        c.err << "kinglet drivers: " << path << " has no device handle\n";
        return kExitFailed;
    }
    // The handle is read while the entry is still listed. Comparing handles instead of keys after
    // the refresh means that another loaded driver with the same key is not mistaken for this one.
    const uint32_t handle = dr::DeviceHandleOf(*model.Loaded()[*loaded].values);
    if (!model.Deactivate(*loaded)) {
        c.err << "kinglet drivers: " << path << " was not deactivated\n";
        return kExitFailed;
    }
    model.Refresh();
    for (const dr::DriverEntry& entry : model.Loaded()) {
        if (dr::DeviceHandleOf(*entry.values) == handle) {
            c.err << "kinglet drivers: the device did not unload " << path << "\n";
            return kExitFailed;
        }
    }
    return kExitOk;
}

} // namespace

int DriversCommand(const CommandContext& c) {
    const auto format = ParseOutputFormat(c.arguments.Value("format").value_or("table"));
    const auto& words = c.arguments.positional;
    const bool listOnly = words.empty();
    // The command table requires no arguments for this command, so the count is checked here:
    // none, or exactly two. `activate` without a key is refused.
    if (!format || (!listOnly &&
                    (words.size() != 2 || (words[0] != "activate" && words[0] != "deactivate")))) {
        c.err << "kinglet drivers: give nothing, 'activate KEY' or 'deactivate KEY'\n";
        return kExitUsage;
    }
    dr::LinkDriverRequests requests;
    // Both helpers are handed to the model, so they are declared before it and destroyed after it.
    TerminalQuestions questions(c.err, c.arguments.Has("yes"));
    dr::DriversModel model(requests, questions);
    model.Refresh();
    // Empty lists could also come from a broken link, so the link is tested before they are used.
    if (!Connected()) {
        c.err << "kinglet drivers: the link to the device was lost\n";
        return kExitFailed;
    }
    if (listOnly) {
        PrintLists(c, model, *format);
        return kExitOk;
    }
    const int status =
        words[0] == "activate" ? Activate(c, model, words[1]) : Deactivate(c, model, words[1]);
    // Deactivate takes a handle missing from the list as success, and a list cut short by a lost
    // link would look the same. Other statuses have already printed their message and pass
    // through.
    if (status == kExitOk && !Connected()) {
        c.err << "kinglet drivers: the link to the device was lost\n";
        return kExitFailed;
    }
    return status;
}

} // namespace kinglet::cli
