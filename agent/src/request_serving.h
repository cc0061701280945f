// One request off the stream: the 12-byte header, the group rules, the
// payload into its buffer, and the group's handler from a table.
#pragma once

#include "agent_session.h"

#include <cstdint>

namespace kinglet::agent {

// Payloads above this end the session instead of being allocated: the largest
// payload any command defines is a few hundred bytes.
inline constexpr uint32_t kMaxPayloadLength = 16u << 20;

// Serves one request with the handler of its group (command >> 16, 0 to 9).
// Returns 0 when the session ends (failed read, group 10 or above, an
// oversized payload, a handler's 0), else the handler's result.
int ServeRequestWith(AgentSession& session, const GroupHandler (&handlers)[10]);

} // namespace kinglet::agent
