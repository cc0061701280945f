// The library's exports: the operation table, the statistics report, the
// stream-driver entry points and the start-up at process attach.
#include "call_stack.h"
#include "handle_walk.h"
#include "helper_state.h"
#include "module_lookup.h"
#include "object_details.h"
#include "process_actions.h"
#include "system_stats.h"

#include <ceapi/ceapi.h>
#include <kinglet/protocol/helper_interface.h>

namespace {

using namespace kinglet::helper;

constexpr kinglet::protocol::HelperInterface kInterface = {
    LoadLibraryInProcess, FreeLibraryInProcess, OpenThreadById,      GetCallStack,
    GetProcessDetails,    GetThreadDetails,     GetModuleDetails,    OpenHandleList,
    FirstHandle,          NextHandle,           CloseHandleList,     GetProcessBase,
    GetThreadStackBase,   GetThreadTotalTime,   FindModuleByAddress, GetMappedFileName,
    VirtualToPhysical,
};

} // namespace

CE_LIBRARY_ENTRY(module, reason) {
    if (reason != ceapi::kAttachProcess) {
        return 1;
    }
    return StartHelper(module) ? 1 : 0;
}

CE_EXPORT const kinglet::protocol::HelperInterface* QueryInterface() {
    return &kInterface;
}

CE_EXPORT void ReportSystemStats() {
    kinglet::helper::ReportSystemStats();
}

// The device manager may load the library as the stream driver "STG"; the
// entry points do nothing.
CE_EXPORT uint32_t STG_Init(uint32_t) {
    return 1;
}
CE_EXPORT int32_t STG_Deinit(uint32_t) {
    return 1;
}
CE_EXPORT uint32_t STG_Open(uint32_t, uint32_t, uint32_t) {
    return 1;
}
CE_EXPORT int32_t STG_Close(uint32_t) {
    return 1;
}
CE_EXPORT uint32_t STG_Read(uint32_t, void*, uint32_t) {
    return 0;
}
CE_EXPORT uint32_t STG_Write(uint32_t, const void*, uint32_t) {
    return 0;
}
CE_EXPORT uint32_t STG_Seek(uint32_t, int32_t, uint32_t) {
    return 0;
}
CE_EXPORT int32_t STG_IOControl(uint32_t, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t*) {
    return 1;
}
