// Loading "toolhelp.dll" and resolving its 13 entry points once per run.
#pragma once

#include "agent_session.h"

namespace kinglet::agent {

// Loads the library and fills the table. False, with the library released,
// when it is missing or any entry point is missing. The library then stays
// loaded until the process exits.
bool LoadToolhelp(ToolhelpTable& table);

} // namespace kinglet::agent
