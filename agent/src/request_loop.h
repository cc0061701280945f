// The request loop: one 12-byte header, the group rules, the payload and the
// group handler table.
#pragma once

#include "agent_session.h"
#include "request_serving.h"

#include <cstdint>

namespace kinglet::agent {

// The handler of each group, indexed by command >> 16 (0 to 9).
extern const GroupHandler kGroupHandlers[10];

// Serves one request. Returns 0 when the session ends (failed read, group 10
// or above, an oversized payload, a handler's 0), else the handler's result.
int ServeRequest(AgentSession& session);

// Serves requests until one ends the session.
void RunRequestLoop(AgentSession& session);

// Handlers of groups 0 and 9 and of unknown sub-commands: nothing, go on.
int IgnoreCommand(AgentSession& session, uint32_t command, uint32_t param, const uint8_t* payload);

// Calls table[sub-command - 1] when the sub-command has a handler there, else
// ignores the command.
template <std::size_t N>
int DispatchSubCommand(const CommandHandler (&table)[N], AgentSession& session, uint32_t command,
                       uint32_t param, const uint8_t* payload) {
    uint32_t sub = command & 0xFFFF;
    if (sub == 0 || sub > N || table[sub - 1] == nullptr) {
        return 1;
    }
    return table[sub - 1](session, param, payload);
}

} // namespace kinglet::agent
