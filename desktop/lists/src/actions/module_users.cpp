/*
 * Asks over the list link which processes use a module and turns the reply into text, one line per
 * process, sorted by process id.
 */
#include <array>
#include <cstdio>
#include <kinglet/lists/actions/module_users.h>
#include <kinglet/protocol/command_catalogue.h>
#include <kinglet/protocol/process_record.h>
#include <map>

namespace kinglet::lists::actions {

std::string ModuleUsersText(IListLink& link, uint32_t moduleId) {
    if (!link.IsConnected() || !link.SendListRequest(protocol::CMD_LIST_MODULE_USERS, moduleId)) {
        return {};
    }
    std::map<uint32_t, std::string> users;
    std::array<uint8_t, protocol::ModuleUserLayout::kSize> entry{};
    // A failed read ends the list just as the end marker does, and the entries gathered so far are
    // still returned.
    while (link.ReadReply(entry)) {
        const protocol::ModuleUserView user(entry.data());
        if (user.IsEndOfList()) {
            break;
        }
        // A repeated process id keeps only its last name.
        users[user.ProcessId()] = user.ExeFile().ToUtf8();
    }
    std::string text;
    for (const auto& [processId, name] : users) {
        char id[16];
        std::snprintf(id, sizeof id, "<%08X>: ", processId);
        text += id + name + "\n";
    }
    return text;
}

} // namespace kinglet::lists::actions
