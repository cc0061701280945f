// What every handler gets: the session's libraries and stream, and the shape
// of the group handlers.
#pragma once

#include "ceapi/toolhelp.h"
#include "ceapi/toolhelp_table.h"
#include "ceapi/transport.h"
#include "kinglet/protocol/helper_interface.h"

#include <cstdint>

namespace kinglet::agent {

// The 13 tool-help entry points, resolved by name once per run.
using ToolhelpTable = ceapi::ToolhelpTable;

struct AgentSession {
    ceapi::Handle helperModule = 0;
    const protocol::HelperInterface* helper = nullptr; // absent: the agent runs without it
    ceapi::TransportStream* stream = nullptr;
    const ToolhelpTable* toolhelp = nullptr;
};

// Serves one command of a group. payload is null when the request had none;
// otherwise it is zero-padded (see request_loop.h), so a short payload reads
// as zeros and every string in it ends inside the buffer. Returns 0 to end the
// session, anything else to go on.
using GroupHandler = int (*)(AgentSession& session, uint32_t command, uint32_t param,
                             const uint8_t* payload);

// The shape of one command's handler inside a group.
using CommandHandler = int (*)(AgentSession& session, uint32_t param, const uint8_t* payload);

} // namespace kinglet::agent
