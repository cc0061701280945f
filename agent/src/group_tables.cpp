// The commands of each group, by sub-command number.
#include "command_handlers.h"
#include "group_handlers.h"
#include "request_loop.h"

namespace kinglet::agent {
namespace {

constexpr CommandHandler kSystemCommands[] = {
    HandleGetSystemInfo,    // 0x00010001
    HandleSimulateInput,    // 0x00010002
    HandleSetPartner,       // 0x00010003
    HandleFlushRegistry,    // 0x00010004
    HandleDebugZones,       // 0x00010005
    HandleGetModuleName,    // 0x00010006
    HandleDeviceControl,    // 0x00010007
    HandleGetFileInfo,      // 0x00010008
    HandleGetModuleInfo,    // 0x00010009
    HandleCaptureScreen,    // 0x0001000A
    HandleFindFiles,        // 0x0001000B
    HandleReadPhysical,     // 0x0001000C
    HandleUpgradeImage,     // 0x0001000D
    HandleImportRegistry,   // 0x0001000E
    HandleExportRegistry,   // 0x0001000F
    HandleGetNetworkInfo,   // 0x00010010
    HandleDeviceVariables,  // 0x00010011
    HandleDriverControl,    // 0x00010012
    HandleSetPowerState,    // 0x00010013
};

constexpr CommandHandler kProcessCommands[] = {
    HandleListProcesses, HandleCreateProcess, HandleTerminateProcess, HandleCompactHeaps};

constexpr CommandHandler kThreadCommands[] = {
    HandleListThreads,   HandleGetCallStack, HandleTerminateThread,
    HandleSuspendThread, HandleResumeThread, HandleSetThreadPriority};

constexpr CommandHandler kHandleCommands[] = {HandleListHandles};

constexpr CommandHandler kModuleCommands[] = {HandleListModules, HandleListModuleUsers,
                                              HandleLoadModule, HandleUnloadModule};

constexpr CommandHandler kWindowCommands[] = {HandleListWindows, HandleBringWindowToTop,
                                              HandleSendMessage, HandlePostMessage};

constexpr CommandHandler kHeapCommands[] = {HandleListHeapBlocks};

constexpr CommandHandler kMemoryCommands[] = {HandleMapMemory, HandleQueryRegion,
                                              HandleGetPhysicalPages, HandleReadMemory};

}  // namespace

int HandleSystemGroup(AgentSession& s, uint32_t command, uint32_t param, const uint8_t* payload) {
    return DispatchSubCommand(kSystemCommands, s, command, param, payload);
}
int HandleProcessGroup(AgentSession& s, uint32_t command, uint32_t param, const uint8_t* payload) {
    return DispatchSubCommand(kProcessCommands, s, command, param, payload);
}
int HandleThreadGroup(AgentSession& s, uint32_t command, uint32_t param, const uint8_t* payload) {
    return DispatchSubCommand(kThreadCommands, s, command, param, payload);
}
int HandleHandleGroup(AgentSession& s, uint32_t command, uint32_t param, const uint8_t* payload) {
    return DispatchSubCommand(kHandleCommands, s, command, param, payload);
}
int HandleModuleGroup(AgentSession& s, uint32_t command, uint32_t param, const uint8_t* payload) {
    return DispatchSubCommand(kModuleCommands, s, command, param, payload);
}
int HandleWindowGroup(AgentSession& s, uint32_t command, uint32_t param, const uint8_t* payload) {
    return DispatchSubCommand(kWindowCommands, s, command, param, payload);
}
int HandleHeapGroup(AgentSession& s, uint32_t command, uint32_t param, const uint8_t* payload) {
    return DispatchSubCommand(kHeapCommands, s, command, param, payload);
}
int HandleMemoryGroup(AgentSession& s, uint32_t command, uint32_t param, const uint8_t* payload) {
    return DispatchSubCommand(kMemoryCommands, s, command, param, payload);
}

}  // namespace kinglet::agent
