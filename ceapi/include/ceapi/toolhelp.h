// The tool-help library "toolhelp.dll": snapshots of processes, threads,
// modules and heaps. Device code loads the library by name and looks its 13
// entry points up by name (the names below); the shapes are the *Routine types.
// Implemented by: emulator/toolhelp (the toolhelp.dll device library, over the
// kernel's snapshot service of ceapi/snapshot.h).
//
// Every entry's first field is its size and must be set before the first call;
// a smaller size fails with error 87. The end of a list fails with error 18.
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

inline constexpr uint32_t kSnapHeapList = 0x00000001;
inline constexpr uint32_t kSnapProcess = 0x00000002;
inline constexpr uint32_t kSnapThread = 0x00000004;
inline constexpr uint32_t kSnapModule = 0x00000008;
inline constexpr uint32_t kSnapNoHeaps = 0x40000000;    // processes without heap data
inline constexpr uint32_t kSnapAllModules = 0x80000000; // modules of every process

inline constexpr uint32_t kHeapListDefault = 1; // HeapList::flags of the default heap

inline constexpr uint32_t kHeapEntryFixed = 1;
inline constexpr uint32_t kHeapEntryFree = 2;
inline constexpr uint32_t kHeapEntryMoveable = 4;
inline constexpr uint32_t kHeapEntryDecommitted = 8;
inline constexpr uint32_t kHeapEntryBigBlock = 16;

// 564 bytes.
struct ProcessEntry {
    uint32_t size;
    uint32_t usageCount;
    uint32_t processId;
    uint32_t defaultHeapId; // 0 in snapshots taken with kSnapNoHeaps
    uint32_t moduleId;
    uint32_t threadCount;
    uint32_t parentProcessId;
    int32_t basePriority;
    uint32_t flags;
    char16_t exeFile[260];
    uint32_t memoryBase;
    uint32_t accessKey;
};
static_assert(sizeof(ProcessEntry) == 564);

// 36 bytes.
struct ThreadEntry {
    uint32_t size;
    uint32_t usageCount;
    uint32_t threadId;
    uint32_t ownerProcessId;
    int32_t basePriority;
    int32_t deltaPriority;
    uint32_t flags;
    uint32_t accessKey;
    uint32_t currentProcessId;
};
static_assert(sizeof(ThreadEntry) == 36);

// 1076 bytes.
struct ModuleEntry {
    uint32_t size;
    uint32_t moduleId;
    uint32_t processId;
    uint32_t globalUsage;
    uint32_t processUsage;
    uint32_t baseAddress;
    uint32_t baseSize;
    uint32_t module; // the module handle: the kernel's module object
    char16_t moduleName[260];
    char16_t exePath[260];
    uint32_t flags;
};
static_assert(sizeof(ModuleEntry) == 1076);

// 16 bytes.
struct HeapList {
    uint32_t size;
    uint32_t processId;
    uint32_t heapId;
    uint32_t flags;
};
static_assert(sizeof(HeapList) == 16);

// 36 bytes.
struct HeapEntry {
    uint32_t size;
    uint32_t handle;
    uint32_t address;
    uint32_t blockSize;
    uint32_t flags;
    uint32_t lockCount;
    uint32_t reserved;
    uint32_t processId;
    uint32_t heapId;
};
static_assert(sizeof(HeapEntry) == 36);

// A snapshot of the flags' kinds (processId selects the process for threads,
// modules and heaps; 0 the caller's, except that thread snapshots always hold
// every thread). kInvalidHandle on failure.
using CreateToolhelp32SnapshotRoutine = Handle (*)(uint32_t flags, uint32_t processId);
using CloseToolhelp32SnapshotRoutine = int (*)(Handle snapshot);
using Heap32ListFirstRoutine = int (*)(Handle snapshot, HeapList* list);
using Heap32ListNextRoutine = int (*)(Handle snapshot, HeapList* list);
using Heap32FirstRoutine = int (*)(Handle snapshot, HeapEntry* entry, uint32_t processId,
                                   uint32_t heapId);
using Heap32NextRoutine = int (*)(Handle snapshot, HeapEntry* entry);
using Toolhelp32ReadProcessMemoryRoutine = int (*)(uint32_t processId, Address base, void* buffer,
                                                   uint32_t size, uint32_t* bytesRead);
using Process32FirstRoutine = int (*)(Handle snapshot, ProcessEntry* entry);
using Process32NextRoutine = int (*)(Handle snapshot, ProcessEntry* entry);
using Thread32FirstRoutine = int (*)(Handle snapshot, ThreadEntry* entry);
using Thread32NextRoutine = int (*)(Handle snapshot, ThreadEntry* entry);
using Module32FirstRoutine = int (*)(Handle snapshot, ModuleEntry* entry);
using Module32NextRoutine = int (*)(Handle snapshot, ModuleEntry* entry);

inline constexpr const char16_t* kToolhelpLibraryName = u"toolhelp.dll";
inline constexpr const char16_t* kToolhelpEntryNames[13] = {u"CreateToolhelp32Snapshot",
                                                            u"CloseToolhelp32Snapshot",
                                                            u"Heap32ListFirst",
                                                            u"Heap32ListNext",
                                                            u"Heap32First",
                                                            u"Heap32Next",
                                                            u"Toolhelp32ReadProcessMemory",
                                                            u"Process32First",
                                                            u"Process32Next",
                                                            u"Thread32First",
                                                            u"Thread32Next",
                                                            u"Module32First",
                                                            u"Module32Next"};

} // namespace ceapi
