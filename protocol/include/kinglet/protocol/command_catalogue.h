// The complete vocabulary of the agent: every command code with its name, the
// payload the request carries and the shape of the reply. Code and tests read
// the same table.
#pragma once

#include "kinglet/protocol/device_records.h"
#include "kinglet/protocol/handle_record.h"
#include "kinglet/protocol/heap_record.h"
#include "kinglet/protocol/memory_records.h"
#include "kinglet/protocol/module_record.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/protocol/request_header.h"
#include "kinglet/protocol/thread_record.h"
#include "kinglet/protocol/window_record.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace kinglet::protocol {

enum class ReplyShape {
    None,         // nothing is written back
    FixedRecord,  // exactly one record of replySize bytes
    CountedBlock, // u32 n, then n items of replySize bytes each
    RecordList,   // records of replySize bytes until the end-of-list record
    Chunked,      // chunks of u32 n then n bytes (n = replySize but the last), ended by n = 0
    Special,      // a layout of its own (physical reads, network information)
};

enum class PayloadKind {
    None,    // length 0
    Fixed,   // exactly payloadSize bytes
    Text,    // NUL-terminated UTF-16 strings
    ByParam, // depends on the param (see the command)
    Raw,     // uncounted bytes follow the header (length is 0)
};

struct CommandInfo {
    std::string_view name;
    uint32_t code;
    PayloadKind payload;
    uint32_t payloadSize;
    ReplyShape reply;
    uint32_t replySize; // record, item or chunk size; 0 when the shape has none
    EndMarker end;      // for record lists

    constexpr uint16_t group() const { return GroupOf(code); }
    constexpr uint16_t subCommand() const { return SubCommandOf(code); }
};

// F(name, code, payload kind, payload size, reply shape, reply size, end marker)
#define KINGLET_COMMANDS(F)                                                                        \
    F(CMD_GET_SYSTEM_INFO, 0x00010001, None, 0, FixedRecord, DeviceInfoLayout::kSize, kNotListed)  \
    F(CMD_SIMULATE_INPUT, 0x00010002, Raw, InputEventLayout::kSize, None, 0, kNotListed)           \
    F(CMD_SET_PARTNER, 0x00010003, Text, 0, None, 0, kNotListed)                                   \
    F(CMD_FLUSH_REGISTRY, 0x00010004, None, 0, None, 0, kNotListed)                                \
    F(CMD_DEBUG_ZONES, 0x00010005, Fixed, 8, FixedRecord, DebugZoneLayout::kSize, kNotListed)      \
    F(CMD_GET_MODULE_NAME, 0x00010006, None, 0, FixedRecord, ModuleNameLayout::kSize, kNotListed)  \
    F(CMD_DEVICE_CONTROL, 0x00010007, None, 0, None, 0, kNotListed)                                \
    F(CMD_GET_FILE_INFO, 0x00010008, Text, 0, FixedRecord, FileInfoLayout::kSize, kNotListed)      \
    F(CMD_GET_MODULE_INFO, 0x00010009, None, 0, FixedRecord, ModuleInfoLayout::kSize, kNotListed)  \
    F(CMD_CAPTURE_SCREEN, 0x0001000A, None, 0, CountedBlock, 1, kNotListed)                        \
    F(CMD_FIND_FILES, 0x0001000B, Text, 0, RecordList, FindLayout::kSize, FindLayout::kEnd)        \
    F(CMD_READ_PHYSICAL, 0x0001000C, Fixed, 4, Special, 0, kNotListed)                             \
    F(CMD_UPGRADE_IMAGE, 0x0001000D, Raw, 0, None, 0, kNotListed)                                  \
    F(CMD_IMPORT_REGISTRY, 0x0001000E, Raw, 0, None, 0, kNotListed)                                \
    F(CMD_EXPORT_REGISTRY, 0x0001000F, Text, 0, Chunked, 4096, kNotListed)                         \
    F(CMD_GET_NETWORK_INFO, 0x00010010, None, 0, Special, 0, kNotListed)                           \
    F(CMD_DEVICE_VARIABLES, 0x00010011, ByParam, BoardVariablesLayout::kSize, FixedRecord,         \
      BoardVariablesLayout::kSize, kNotListed)                                                     \
    F(CMD_DRIVER_CONTROL, 0x00010012, ByParam, 0, None, 0, kNotListed)                             \
    F(CMD_SET_POWER_STATE, 0x00010013, None, 0, None, 0, kNotListed)                               \
    F(CMD_LIST_PROCESSES, 0x00020001, None, 0, RecordList, ProcessLayout::kSize,                   \
      ProcessLayout::kEnd)                                                                         \
    F(CMD_CREATE_PROCESS, 0x00020002, Text, 0, FixedRecord, 4, kNotListed)                         \
    F(CMD_TERMINATE_PROCESS, 0x00020003, None, 0, None, 0, kNotListed)                             \
    F(CMD_COMPACT_HEAPS, 0x00020004, None, 0, None, 0, kNotListed)                                 \
    F(CMD_LIST_THREADS, 0x00030001, None, 0, RecordList, ThreadArmLayout::kSize,                   \
      ThreadArmLayout::kEnd)                                                                       \
    F(CMD_GET_CALL_STACK, 0x00030002, Fixed, 4, CountedBlock, CallFrameLayout::kSize, kNotListed)  \
    F(CMD_TERMINATE_THREAD, 0x00030003, None, 0, None, 0, kNotListed)                              \
    F(CMD_SUSPEND_THREAD, 0x00030004, None, 0, None, 0, kNotListed)                                \
    F(CMD_RESUME_THREAD, 0x00030005, None, 0, None, 0, kNotListed)                                 \
    F(CMD_SET_THREAD_PRIORITY, 0x00030006, Fixed, 4, None, 0, kNotListed)                          \
    F(CMD_LIST_HANDLES, 0x00040001, None, 0, RecordList, HandleLayout::kSize, HandleLayout::kEnd)  \
    F(CMD_LIST_MODULES, 0x00050001, None, 0, RecordList, ModuleLayout::kSize, ModuleLayout::kEnd)  \
    F(CMD_LIST_MODULE_USERS, 0x00050002, None, 0, RecordList, ModuleUserLayout::kSize,             \
      ModuleUserLayout::kEnd)                                                                      \
    F(CMD_LOAD_MODULE, 0x00050003, Fixed, 524, None, 0, kNotListed)                                \
    F(CMD_UNLOAD_MODULE, 0x00050004, Fixed, 8, None, 0, kNotListed)                                \
    F(CMD_LIST_WINDOWS, 0x00060001, None, 0, RecordList, WindowLayout::kSize, WindowLayout::kEnd)  \
    F(CMD_BRING_WINDOW_TO_TOP, 0x00060002, None, 0, None, 0, kNotListed)                           \
    F(CMD_SEND_MESSAGE, 0x00060003, Fixed, 12, None, 0, kNotListed)                                \
    F(CMD_POST_MESSAGE, 0x00060004, Fixed, 12, None, 0, kNotListed)                                \
    F(CMD_LIST_HEAP_BLOCKS, 0x00070001, None, 0, RecordList, HeapBlockLayout::kSize,               \
      HeapBlockLayout::kEnd)                                                                       \
    F(CMD_MAP_MEMORY, 0x00080001, None, 0, RecordList, MemoryLayout::kSize, MemoryLayout::kEnd)    \
    F(CMD_QUERY_REGION, 0x00080002, None, 0, FixedRecord, RegionSummaryLayout::kSize, kNotListed)  \
    F(CMD_GET_PHYSICAL_PAGES, 0x00080003, Fixed, 4, CountedBlock, 4, kNotListed)                   \
    F(CMD_READ_MEMORY, 0x00080004, Fixed, 8, CountedBlock, 1, kNotListed)                          \
    F(CMD_END_SESSION, 0x000A0001, None, 0, None, 0, kNotListed)

#define KINGLET_COMMAND_CONSTANT(name, code, ...) inline constexpr uint32_t name = code;
KINGLET_COMMANDS(KINGLET_COMMAND_CONSTANT)
#undef KINGLET_COMMAND_CONSTANT

#define KINGLET_COMMAND_ROW(name, code, payload, payloadSize, reply, replySize, end)               \
    CommandInfo{#name, code, PayloadKind::payload, payloadSize, ReplyShape::reply, replySize, end},
inline constexpr CommandInfo kCommandCatalogue[] = {KINGLET_COMMANDS(KINGLET_COMMAND_ROW)};
#undef KINGLET_COMMAND_ROW

// The catalogue entry of `code`, or nullptr for a code the agent does not know.
constexpr const CommandInfo* FindCommand(uint32_t code) {
    for (const CommandInfo& info : kCommandCatalogue) {
        if (info.code == code) {
            return &info;
        }
    }
    return nullptr;
}

// Notes on shapes that depend on the request:
// - CMD_DEBUG_ZONES answers only a query (zone mask 0xFFFFFFFF).
// - CMD_DEVICE_VARIABLES answers a read (param 1) and carries the record as its
//   payload on a write (param 0).
// - CMD_DRIVER_CONTROL carries the driver key as text to activate (param 1) and
//   a u32 device handle to deactivate (param 0).
// - CMD_LIST_THREADS is listed with the ARM record; an x86 device sends 824-byte
//   records (ThreadRecordSize).
// - CMD_UPGRADE_IMAGE is followed by a raw image of kBootLoaderImageSize or
//   kKernelImageSize bytes, CMD_IMPORT_REGISTRY by param bytes of 8-bit text.

inline constexpr uint32_t kBootLoaderImageSize = 262144;
inline constexpr uint32_t kKernelImageSize = 15728640;
inline constexpr uint32_t kRegistryChunkSize = 4096;
inline constexpr uint32_t kPhysicalReadChunkSize = 65536;
inline constexpr uint32_t kLoadModuleNameUnits = 260;

} // namespace kinglet::protocol
