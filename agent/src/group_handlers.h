// The handlers of the command groups 1 to 8 (request_loop.cpp's table).
#pragma once

#include "agent_session.h"

namespace kinglet::agent {

// These functions have the GroupHandler signature. Each receives the full command, whose high half
// is the group and whose low half is the sub-command: 0x00010002 is sub-command 2 of group 1. As
// with every GroupHandler, returning 0 ends the session.
int HandleSystemGroup(AgentSession&, uint32_t command, uint32_t param, const uint8_t* payload);
int HandleProcessGroup(AgentSession&, uint32_t command, uint32_t param, const uint8_t* payload);
int HandleThreadGroup(AgentSession&, uint32_t command, uint32_t param, const uint8_t* payload);
int HandleHandleGroup(AgentSession&, uint32_t command, uint32_t param, const uint8_t* payload);
int HandleModuleGroup(AgentSession&, uint32_t command, uint32_t param, const uint8_t* payload);
int HandleWindowGroup(AgentSession&, uint32_t command, uint32_t param, const uint8_t* payload);
int HandleHeapGroup(AgentSession&, uint32_t command, uint32_t param, const uint8_t* payload);
int HandleMemoryGroup(AgentSession&, uint32_t command, uint32_t param, const uint8_t* payload);

}  // namespace kinglet::agent
