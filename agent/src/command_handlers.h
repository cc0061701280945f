// One function per command; the group tables dispatch to them.
#pragma once

#include "agent_session.h"

namespace kinglet::agent {

#define KINGLET_AGENT_HANDLER(name)                                                                \
    int name(AgentSession& session, uint32_t param, const uint8_t* payload)

// Device as a whole: system_info.cpp, input_simulation.cpp, screen_capture.cpp,
// network_info.cpp, board_controls.cpp, power_and_drivers.cpp.
KINGLET_AGENT_HANDLER(HandleGetSystemInfo);
KINGLET_AGENT_HANDLER(HandleSimulateInput);
KINGLET_AGENT_HANDLER(HandleDeviceControl);
KINGLET_AGENT_HANDLER(HandleCaptureScreen);
KINGLET_AGENT_HANDLER(HandleUpgradeImage);
KINGLET_AGENT_HANDLER(HandleGetNetworkInfo);
KINGLET_AGENT_HANDLER(HandleDeviceVariables);
KINGLET_AGENT_HANDLER(HandleDriverControl);
KINGLET_AGENT_HANDLER(HandleSetPowerState);

// Registry: registry_export.cpp, registry_import.cpp, registry_partner.cpp.
KINGLET_AGENT_HANDLER(HandleExportRegistry);
KINGLET_AGENT_HANDLER(HandleImportRegistry);
KINGLET_AGENT_HANDLER(HandleFlushRegistry);
KINGLET_AGENT_HANDLER(HandleSetPartner);

// Modules and debug zones of group 1: module_queries.cpp.
KINGLET_AGENT_HANDLER(HandleDebugZones);
KINGLET_AGENT_HANDLER(HandleGetModuleName);
KINGLET_AGENT_HANDLER(HandleGetModuleInfo);

// Files and physical memory of group 1: file_handlers.cpp, physical_read.cpp.
KINGLET_AGENT_HANDLER(HandleGetFileInfo);
KINGLET_AGENT_HANDLER(HandleFindFiles);
KINGLET_AGENT_HANDLER(HandleReadPhysical);

// Processes: process_handlers.cpp.
KINGLET_AGENT_HANDLER(HandleListProcesses);
KINGLET_AGENT_HANDLER(HandleCreateProcess);
KINGLET_AGENT_HANDLER(HandleTerminateProcess);
KINGLET_AGENT_HANDLER(HandleCompactHeaps);

// Threads: thread_handlers.cpp.
KINGLET_AGENT_HANDLER(HandleListThreads);
KINGLET_AGENT_HANDLER(HandleGetCallStack);
KINGLET_AGENT_HANDLER(HandleTerminateThread);
KINGLET_AGENT_HANDLER(HandleSuspendThread);
KINGLET_AGENT_HANDLER(HandleResumeThread);
KINGLET_AGENT_HANDLER(HandleSetThreadPriority);

// Handles, modules, windows, heaps: handle_handlers.cpp, module_handlers.cpp,
// window_handlers.cpp, heap_handlers.cpp.
KINGLET_AGENT_HANDLER(HandleListHandles);
KINGLET_AGENT_HANDLER(HandleListModules);
KINGLET_AGENT_HANDLER(HandleListModuleUsers);
KINGLET_AGENT_HANDLER(HandleLoadModule);
KINGLET_AGENT_HANDLER(HandleUnloadModule);
KINGLET_AGENT_HANDLER(HandleListWindows);
KINGLET_AGENT_HANDLER(HandleBringWindowToTop);
KINGLET_AGENT_HANDLER(HandleSendMessage);
KINGLET_AGENT_HANDLER(HandlePostMessage);
KINGLET_AGENT_HANDLER(HandleListHeapBlocks);

// Memory: memory_map.cpp, memory_handlers.cpp.
KINGLET_AGENT_HANDLER(HandleMapMemory);
KINGLET_AGENT_HANDLER(HandleQueryRegion);
KINGLET_AGENT_HANDLER(HandleGetPhysicalPages);
KINGLET_AGENT_HANDLER(HandleReadMemory);

#undef KINGLET_AGENT_HANDLER

} // namespace kinglet::agent
