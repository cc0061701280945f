// kingletagent.exe: start-up, one session with the desktop, clean-up.
#include "agent_session.h"
#include "ceapi/entry.h"
#include "ceapi/modules.h"
#include "ceapi/process.h"
#include "ceapi/transport.h"
#include "request_loop.h"
#include "toolhelp_table.h"

namespace kinglet::agent {
namespace {

// The identifier the desktop opens its end of the stream with:
// {5EE24AFD-3C81-4E3E-8B05-32DD8CF0B17D}.
constexpr ceapi::Guid kStreamIdentifier = {
    0x5EE24AFD, 0x3C81, 0x4E3E, {0x8B, 0x05, 0x32, 0xDD, 0x8C, 0xF0, 0xB1, 0x7D}};

constexpr int kAgentPriority = 145;
constexpr char16_t kTransportLibraryName[] = u"CETLSTUB.DLL";
constexpr char16_t kCreateStreamName[] = u"CreateStream";

// The helper is optional: a failed load or lookup leaves session.helper null and start-up goes on.
// The module handle stays in the session even when the export is not found, so that AgentMain can
// still free it.
void LoadHelper(AgentSession& session) {
    session.helperModule = LoadLibraryW(protocol::kHelperLibraryName);
    if (session.helperModule == 0) {
        return;
    }
    auto queryInterface = reinterpret_cast<protocol::HelperQueryInterfaceRoutine>(
        GetProcAddressW(session.helperModule, protocol::kHelperQueryInterfaceName));
    if (queryInterface != nullptr) {
        session.helper = queryInterface();
    }
}

// Gives null for a transport that did not load or lacks the export, which makes AgentMain skip the
// request loop.
ceapi::TransportStream* OpenStream(ceapi::Handle transport) {
    if (transport == 0) {
        return nullptr;
    }
    auto createStream =
        reinterpret_cast<ceapi::CreateStreamRoutine>(GetProcAddressW(transport, kCreateStreamName));
    return createStream != nullptr ? createStream(kStreamIdentifier, 0) : nullptr;
}

// Only a failed tool-help load gives -1; a run that never gets a stream still cleans up and
// returns 0.
int AgentMain() {
    // Tool-help stays loaded for the whole run.
    static ToolhelpTable toolhelp;
    if (!LoadToolhelp(toolhelp)) {
        return -1;
    }
    CeSetThreadPriority(GetCurrentThread(), kAgentPriority);

    AgentSession session;
    session.toolhelp = &toolhelp;
    LoadHelper(session);

    ceapi::Handle transport = LoadLibraryW(kTransportLibraryName);
    session.stream = OpenStream(transport);
    if (session.stream != nullptr) {
        RunRequestLoop(session);
        // The stream's code lives in the transport library, so it must be closed and destroyed
        // before FreeLibrary unloads that code.
        session.stream->close();
        session.stream->destroy(1);
        session.stream = nullptr;
    }
    if (transport != 0) {
        FreeLibrary(transport);
    }
    // The interface pointer came from the helper module and must not outlive it.
    session.helper = nullptr;
    if (session.helperModule != 0) {
        FreeLibrary(session.helperModule);
    }
    return 0;
}

} // namespace
} // namespace kinglet::agent

CE_PROGRAM_ENTRY(commandLine) {
    (void)commandLine;
    return kinglet::agent::AgentMain();
}
