// Group 5: the module list, the processes that use a module, and loading or
// freeing a library in another process through the helper.
#include "command_handlers.h"
#include "helper_calls.h"
#include "kinglet/protocol/module_record.h"
#include "kinglet/protocol/process_record.h"
#include "list_reply.h"
#include "payload.h"
#include "stream_io.h"
#include "toolhelp_snapshot.h"

#include <cstring>

namespace kinglet::agent {
namespace {

constexpr uint32_t kLibraryNameUnits = 260;

bool ProcessUsesModule(const ToolhelpTable& toolhelp, uint32_t processId, uint32_t moduleId) {
    ToolhelpSnapshot modules(toolhelp, ceapi::kSnapModule, processId);
    bool found = false;
    ceapi::ModuleEntry entry{};
    modules.ForEachModule(entry, [&](const ceapi::ModuleEntry& module) {
        found = module.moduleId == moduleId;
        return !found;
    });
    return found;
}

} // namespace

int HandleListModules(AgentSession& session, uint32_t param, const uint8_t*) {
    protocol::ModuleRecord record;
    std::byte* bytes = record.bytes().data();
    ListReply reply(*session.stream, protocol::ModuleLayout::kSize);
    if (param != 0) {
        ToolhelpSnapshot snapshot(*session.toolhelp, ceapi::kSnapModule, param);
        ceapi::ModuleEntry entry{};
        snapshot.ForEachModule(entry, [&](const ceapi::ModuleEntry& module) {
            std::memcpy(bytes, &module, sizeof module);
            HelperGetModuleDetails(session, module.module, bytes + protocol::kModuleDetailOffset);
            return reply.Add(bytes);
        });
    }
    reply.Finish();
    return 1;
}

int HandleListModuleUsers(AgentSession& session, uint32_t param, const uint8_t*) {
    protocol::ModuleUserRecord record;
    std::byte* bytes = record.bytes().data();
    ListReply reply(*session.stream, protocol::ModuleUserLayout::kSize);
    ToolhelpSnapshot processes(*session.toolhelp, ceapi::kSnapProcess | ceapi::kSnapNoHeaps, 0);
    ceapi::ProcessEntry entry{};
    processes.ForEachProcess(entry, [&](const ceapi::ProcessEntry& process) {
        if (ProcessUsesModule(*session.toolhelp, process.processId, param)) {
            std::memcpy(bytes, &process, sizeof process);
            return reply.Add(bytes);
        }
        return true;
    });
    reply.Finish();
    return 1;
}

int HandleLoadModule(AgentSession& session, uint32_t, const uint8_t* payload) {
    if (payload == nullptr) {
        return 1;
    }
    char16_t name[kLibraryNameUnits];
    std::memcpy(name, payload + 4, sizeof name);
    name[kLibraryNameUnits - 1] = u'\0';
    HelperLoadLibraryInProcess(session, name, PayloadU32(payload, 0));
    return 1;
}

int HandleUnloadModule(AgentSession& session, uint32_t, const uint8_t* payload) {
    if (payload != nullptr) {
        HelperFreeLibraryInProcess(session, PayloadU32(payload, 4), PayloadU32(payload, 0));
    }
    return 1;
}

} // namespace kinglet::agent
