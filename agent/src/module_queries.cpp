// Group 1's module commands: CMD_GET_MODULE_NAME, CMD_GET_MODULE_INFO and
// CMD_DEBUG_ZONES.
#include "ceapi/debugzones.h"
#include "ceapi/process.h"
#include "command_handlers.h"
#include "file_info.h"
#include "helper_calls.h"
#include "kinglet/protocol/device_records.h"
#include "kinglet/protocol/memory_records.h"
#include "payload.h"
#include "stream_io.h"

#include <cstring>

namespace kinglet::agent {

int HandleGetModuleName(AgentSession& session, uint32_t param, const uint8_t*) {
    char16_t name[260] = {};
    if (param != 0) {
        HelperFindModuleByAddress(session, param, name, 260, nullptr, nullptr,
                                  protocol::kModuleNameOnly);
    }
    name[259] = u'\0';
    WriteBytes(*session.stream, name, sizeof name);
    return 1;
}

int HandleGetModuleInfo(AgentSession& session, uint32_t param, const uint8_t*) {
    protocol::ModuleInfoRecord record;
    using Layout = protocol::ModuleInfoLayout;
    char16_t path[260] = {};
    uint32_t base = 0;
    uint32_t size = 0;
    if (param != 0 && HelperFindModuleByAddress(session, param, path, 260, &base, &size,
                                                protocol::kModuleFullPath) != 0) {
        path[259] = u'\0';
        auto ref = record.ref();
        ref.SetBaseAddress(base);
        ref.SetImageSize(size);
        FillFileInfo(path, record.bytes().data() + Layout::File.offset);
        std::u16string_view full(path);
        std::size_t slash = full.rfind(u'\\');
        ref.SetFileName(slash == std::u16string_view::npos ? full : full.substr(slash + 1));
    }
    WriteBytes(*session.stream, record.bytes().data(), Layout::kSize);
    return 1;
}

int HandleDebugZones(AgentSession& session, uint32_t param, const uint8_t* payload) {
    if (payload == nullptr) {
        return 1;
    }
    const uint32_t target = PayloadU32(payload, 0);
    const uint32_t mask = PayloadU32(payload, 4);
    ceapi::DebugZoneInfo zones{};
    const bool byProcess = param == 1;
    int ok = SetDbgZone(byProcess ? target : 0, byProcess ? 0 : target, 0, mask, &zones);
    if (mask == protocol::kDebugZoneQuery) {
        if (ok == 0) {
            const uint32_t error = GetLastError();
            zones = ceapi::DebugZoneInfo{};
            zones.zoneMask = error;
        }
        WriteBytes(*session.stream, &zones, sizeof zones);
    }
    return 1;
}

} // namespace kinglet::agent
