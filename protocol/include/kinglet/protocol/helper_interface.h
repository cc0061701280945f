// The helper library's operation table: what kinglethelper.dll hands the agent
// from its export "QueryInterface", and the only way the agent reaches it.
//
// The table is an ABI between two device programs built from this repository:
// 17 function pointers in a fixed order, plain C types only (device addresses,
// ids and handles are uint32_t, text is UTF-16). An operation may raise the
// platform's memory fault (ceapi::AccessFault) while it reads kernel memory;
// the agent calls every operation through a guard that turns a fault into a 0
// result, so the operations are deliberately not noexcept.
#pragma once

#include "kinglet/protocol/handle_record.h"
#include "kinglet/protocol/module_record.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/protocol/thread_record.h"

#include <cstdint>

namespace kinglet::protocol {

// Sizes of the outputs the detail operations fill: the detail areas behind
// the tool-help part of the process, thread and module records, and the
// handle record.
inline constexpr uint32_t kProcessDetailsSize = ProcessDetailsLayout::kSize;
inline constexpr uint32_t kArmThreadDetailsSize = ThreadArmDetailsLayout::kSize;
inline constexpr uint32_t kX86ThreadDetailsSize = ThreadX86DetailsLayout::kSize;
inline constexpr uint32_t kModuleDetailsSize = ModuleDetailsLayout::kSize;
inline constexpr uint32_t kHandleRecordSize = HandleLayout::kSize;

// Offset, inside the thread detail area, of the name of the module that holds
// the thread's start address.
inline constexpr uint32_t kThreadDetailsStartModuleOffset =
    ThreadArmDetailsLayout::StartModule.offset;

// The frame layout GetCallStack stores with kCallStackExtendedFrames: 28 bytes.
inline constexpr uint32_t kCallStackExtendedFrames = 2;
inline constexpr uint32_t kCallFrameSize = 28;

// OpenHandleList flags: every object type.
inline constexpr uint32_t kHandleListAllTypes = 1;
// OpenHandleList's error result (0 means there is nothing to list).
inline constexpr uint32_t kHandleListError = 0xFFFFFFFF;

// FindModuleByAddress's last argument.
inline constexpr int32_t kModuleNameOnly = 0;
inline constexpr int32_t kModuleFullPath = 1;

struct HelperInterface {
    // 0: the module handle of the library in that process, 0 on failure.
    uint32_t (*LoadLibraryInProcess)(const char16_t* libraryName, uint32_t processId);
    // 1: nonzero on success.
    int32_t (*FreeLibraryInProcess)(uint32_t module, uint32_t processId);
    // 2: a thread handle (close it with CloseHandle), 0 on failure.
    uint32_t (*OpenThreadById)(uint32_t access, int32_t inherit, uint32_t threadId);
    // 3: the number of frames stored into frames (maxFrames of them at most).
    uint32_t (*GetCallStack)(uint32_t thread, uint32_t maxFrames, void* frames, uint32_t flags,
                             uint32_t framesToSkip);
    // 4: fills kProcessDetailsSize bytes; 1 on success, 0 on failure.
    int32_t (*GetProcessDetails)(uint32_t processId, void* details);
    // 5: fills the flavour's thread detail area (652 bytes ARM, 788 x86); 1 or 0.
    int32_t (*GetThreadDetails)(uint32_t threadId, void* details);
    // 6: fills kModuleDetailsSize bytes; 1 on success.
    int32_t (*GetModuleDetails)(uint32_t module, void* details);
    // 7: a walk handle; 0 when there is nothing to list, kHandleListError on error.
    uint32_t (*OpenHandleList)(uint32_t flags, uint32_t processId);
    // 8, 9: fill one kHandleRecordSize-byte record; 1, or 0 at the end.
    int32_t (*FirstHandle)(uint32_t walk, void* record);
    int32_t (*NextHandle)(uint32_t walk, void* record);
    // 10: 1 or 0.
    int32_t (*CloseHandleList)(uint32_t walk);
    // 11: base address of the process's slot, 0 when unknown.
    uint32_t (*GetProcessBase)(uint32_t processId);
    // 12: the thread's stack base, 0 when unknown.
    uint32_t (*GetThreadStackBase)(uint32_t threadId);
    // 13: 1 with kernel plus user time in milliseconds, 0 on failure.
    int32_t (*GetThreadTotalTime)(uint32_t threadId, uint32_t* totalMs);
    // 14: 1 when found; name gets the module's name (nameUnits with its NUL)
    // or, with kModuleFullPath, its full path. base and size may be null.
    int32_t (*FindModuleByAddress)(uint32_t address, char16_t* name, uint32_t nameUnits,
                                   uint32_t* base, uint32_t* size, int32_t fullPath);
    // 15: 1 when a file mapping starts at the address; name gets the file's name.
    int32_t (*GetMappedFileName)(uint32_t address, char16_t* name, uint32_t nameUnits);
    // 16: the physical address of the 4 KB page that holds the address.
    uint32_t (*VirtualToPhysical)(uint32_t address);
};

static_assert(sizeof(HelperInterface) == 17 * sizeof(void*));

// The export "QueryInterface": takes nothing, returns the table (null when the
// library cannot serve).
using HelperQueryInterfaceRoutine = const HelperInterface* (*)();
inline constexpr char16_t kHelperLibraryName[] = u"kinglethelper.dll";
inline constexpr char16_t kHelperQueryInterfaceName[] = u"QueryInterface";

} // namespace kinglet::protocol
