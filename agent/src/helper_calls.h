// Every helper operation, called through a guard: an absent interface (or
// operation) and a fault raised inside the helper both give 0, and the
// thread's kernel mode and access key are put back after a fault. The detail
// operations clear their outputs on a 0 result.
#pragma once

#include "agent_session.h"

#include <cstdint>

namespace kinglet::agent {

uint32_t HelperLoadLibraryInProcess(const AgentSession&, const char16_t* name, uint32_t processId);
int32_t HelperFreeLibraryInProcess(const AgentSession&, uint32_t module, uint32_t processId);
uint32_t HelperOpenThreadById(const AgentSession&, uint32_t access, int32_t inherit,
                              uint32_t threadId);
uint32_t HelperGetCallStack(const AgentSession&, uint32_t thread, uint32_t maxFrames, void* frames,
                            uint32_t flags, uint32_t skip);
// details: protocol::kProcessDetailsSize bytes, zeroed on failure.
int32_t HelperGetProcessDetails(const AgentSession&, uint32_t processId, void* details);
// details: the flavour's kThreadDetailsSize bytes, zeroed on failure.
int32_t HelperGetThreadDetails(const AgentSession&, uint32_t threadId, void* details);
// details: protocol::kModuleDetailsSize bytes, zeroed on failure.
int32_t HelperGetModuleDetails(const AgentSession&, uint32_t module, void* details);
uint32_t HelperOpenHandleList(const AgentSession&, uint32_t flags, uint32_t processId);
int32_t HelperFirstHandle(const AgentSession&, uint32_t walk, void* record);
int32_t HelperNextHandle(const AgentSession&, uint32_t walk, void* record);
int32_t HelperCloseHandleList(const AgentSession&, uint32_t walk);
uint32_t HelperGetProcessBase(const AgentSession&, uint32_t processId);
uint32_t HelperGetThreadStackBase(const AgentSession&, uint32_t threadId);
int32_t HelperGetThreadTotalTime(const AgentSession&, uint32_t threadId, uint32_t* totalMs);
// On 0 the name's first unit and the base and size outputs (when given) are cleared.
int32_t HelperFindModuleByAddress(const AgentSession&, uint32_t address, char16_t* name,
                                  uint32_t nameUnits, uint32_t* base, uint32_t* size,
                                  int32_t fullPath);
// On 0 the name's first unit is cleared.
int32_t HelperGetMappedFileName(const AgentSession&, uint32_t address, char16_t* name,
                                uint32_t nameUnits);
uint32_t HelperVirtualToPhysical(const AgentSession&, uint32_t address);

} // namespace kinglet::agent
