// Operations that reach into other processes or change a kernel object for a
// moment: loading and freeing a library in a process, opening a thread by its
// id, translating a virtual address to its physical page.
#pragma once

#include <cstdint>

namespace kinglet::helper {

uint32_t LoadLibraryInProcess(const char16_t* libraryName, uint32_t processId);
int32_t FreeLibraryInProcess(uint32_t module, uint32_t processId);
uint32_t OpenThreadById(uint32_t access, int32_t inherit, uint32_t threadId);
uint32_t VirtualToPhysical(uint32_t address);

} // namespace kinglet::helper
