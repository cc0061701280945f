// Heap block records of CMD_LIST_HEAP_BLOCKS and the call stack frames of
// CMD_GET_CALL_STACK.
#pragma once

#include "kinglet/protocol/record.h"

namespace kinglet::protocol {

// Defines two fixed device record layouts, heap blocks and call stack frames, as lists of field
// name, type and byte offset that KINGLET_RECORD turns into record types. Both consist solely of
// 32-bit words packed without gaps. They differ in how a reader finds the end: heap blocks form a
// list closed by a record whose first word is zero, while frames rely on a count kept outside the
// records.
#define KINGLET_HEAP_BLOCK_FIELDS(F)                                                               \
    F(EntrySize, U32, 0)                                                                           \
    F(BlockHandle, U32, 4)                                                                         \
    F(BlockAddress, U32, 8)                                                                        \
    F(BlockSize, U32, 12)                                                                          \
    F(Flags, U32, 16)                                                                              \
    F(LockCount, U32, 20)                                                                          \
    F(Reserved, U32, 24)                                                                           \
    F(ProcessId, U32, 28)                                                                          \
    F(HeapId, U32, 32)

// EntrySize is the first word, so it must be nonzero in a real block or the block would read as
// the end of the list.
KINGLET_RECORD(HeapBlock, 36, kFirstWordZero, KINGLET_HEAP_BLOCK_FIELDS);

// Bits of the heap block's Flags field.
inline constexpr uint32_t kHeapBlockFixed = 1;
// The flags are separate bits and are tested with a mask: 18 is 2 + 16, a free block that is also
// big.
inline constexpr uint32_t kHeapBlockFree = 2;
inline constexpr uint32_t kHeapBlockMoveable = 4;
inline constexpr uint32_t kHeapBlockDecommitted = 8;
inline constexpr uint32_t kHeapBlockBig = 16;

// Seven words, the last at 24, give 28 bytes, which must stay equal to kCallFrameSize in the
// helper interface.
#define KINGLET_CALL_FRAME_FIELDS(F)                                                               \
    F(ReturnAddress, U32, 0)                                                                       \
    F(FramePointer, U32, 4)                                                                        \
    F(CurrentProcess, U32, 8)                                                                      \
    F(Param0, U32, 12)                                                                             \
    F(Param1, U32, 16)                                                                             \
    F(Param2, U32, 20)                                                                             \
    F(Param3, U32, 24)

// Frames come in a counted block, so there is no end record.
KINGLET_RECORD(CallFrame, 28, kNotListed, KINGLET_CALL_FRAME_FIELDS);

} // namespace kinglet::protocol
