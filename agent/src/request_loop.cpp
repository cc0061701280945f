/*
 * Serves a session's requests through kGroupHandlers until one returns 0; IgnoreCommand returns 1,
 * so ignored commands keep the loop running.
 */
#include "request_loop.h"

#include "request_serving.h"

namespace kinglet::agent {

int IgnoreCommand(AgentSession&, uint32_t, uint32_t, const uint8_t*) {
    return 1;
}

int ServeRequest(AgentSession& session) {
    return ServeRequestWith(session, kGroupHandlers);
}

void RunRequestLoop(AgentSession& session) {
    while (ServeRequest(session) != 0) {
    }
}

} // namespace kinglet::agent
