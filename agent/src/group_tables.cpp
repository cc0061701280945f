// The group handler table: the commands of each group, by sub-command number.
#include "command_handlers.h"
#include "request_loop.h"

namespace kinglet::agent {
namespace {

// Sub-commands count from 1, so an entry's index is its number less one: 0x0001000B is at index
// 10, HandleFindFiles. The order is part of the protocol; inserting or moving an entry would send
// existing commands to the wrong handler.
constexpr CommandHandler kSystemCommands[] = {
    HandleGetSystemInfo,   // 0x00010001
    HandleSimulateInput,   // 0x00010002
    HandleSetPartner,      // 0x00010003
    HandleFlushRegistry,   // 0x00010004
    HandleDebugZones,      // 0x00010005
    HandleGetModuleName,   // 0x00010006
    HandleDeviceControl,   // 0x00010007
    HandleGetFileInfo,     // 0x00010008
    HandleGetModuleInfo,   // 0x00010009
    HandleCaptureScreen,   // 0x0001000A
    HandleFindFiles,       // 0x0001000B
    HandleReadPhysical,    // 0x0001000C
    HandleUpgradeImage,    // 0x0001000D
    HandleImportRegistry,  // 0x0001000E
    HandleExportRegistry,  // 0x0001000F
    HandleGetNetworkInfo,  // 0x00010010
    HandleDeviceVariables, // 0x00010011
    HandleDriverControl,   // 0x00010012
    HandleSetPowerState,   // 0x00010013
};

// Group 2, numbered the same way: 0x00020003 is HandleTerminateProcess at index 2.
constexpr CommandHandler kProcessCommands[] = {HandleListProcesses, HandleCreateProcess,
                                               HandleTerminateProcess, HandleCompactHeaps};

constexpr CommandHandler kThreadCommands[] = {HandleListThreads,     HandleGetCallStack,
                                              HandleTerminateThread, HandleSuspendThread,
                                              HandleResumeThread,    HandleSetThreadPriority};

// A single command still gets a table, so that HandleGroup serves this group like the others.
constexpr CommandHandler kHandleCommands[] = {HandleListHandles};

constexpr CommandHandler kModuleCommands[] = {HandleListModules, HandleListModuleUsers,
                                              HandleLoadModule, HandleUnloadModule};

constexpr CommandHandler kWindowCommands[] = {HandleListWindows, HandleBringWindowToTop,
                                              HandleSendMessage, HandlePostMessage};

constexpr CommandHandler kHeapCommands[] = {HandleListHeapBlocks};

// Group 8: 0x00080004 reaches HandleReadMemory at index 3.
constexpr CommandHandler kMemoryCommands[] = {HandleMapMemory, HandleQueryRegion,
                                              HandleGetPhysicalPages, HandleReadMemory};

// A group's handler: its table by sub-command.
template <const auto& Table>
int HandleGroup(AgentSession& session, uint32_t command, uint32_t param, const uint8_t* payload) {
    // The table is a template argument taken by reference, so its length stays in its type, and
    // each group gets a plain function that fits GroupHandler.
    return DispatchSubCommand(Table, session, command, param, payload);
}

} // namespace

// Indexed by group number, so the order must follow the high half of the commands. Groups 1 to 8
// have tables; slots 0 and 9 hold IgnoreCommand.
const GroupHandler kGroupHandlers[10] = {
    IgnoreCommand,
    HandleGroup<kSystemCommands>,
    HandleGroup<kProcessCommands>,
    HandleGroup<kThreadCommands>,
    HandleGroup<kHandleCommands>,
    HandleGroup<kModuleCommands>,
    HandleGroup<kWindowCommands>,
    HandleGroup<kHeapCommands>,
    HandleGroup<kMemoryCommands>,
    IgnoreCommand,
};

} // namespace kinglet::agent
