// What differs between the ARM and the x86 build of the agent: the thread
// record, whose context area is the processor's saved register set.
#pragma once

#include "kinglet/protocol/helper_interface.h"
#include "kinglet/protocol/thread_record.h"

#ifndef KINGLET_AGENT_X86
#define KINGLET_AGENT_X86 0
#endif

namespace kinglet::agent {

#if KINGLET_AGENT_X86
using ThreadRecord = protocol::ThreadX86Record;
inline constexpr uint32_t kThreadDetailsSize = protocol::kX86ThreadDetailsSize;
#else
using ThreadRecord = protocol::ThreadArmRecord;
inline constexpr uint32_t kThreadDetailsSize = protocol::kArmThreadDetailsSize;
#endif

inline constexpr uint32_t kThreadRecordSize = ThreadRecord::kSize;
static_assert(protocol::kThreadEntrySize + kThreadDetailsSize == kThreadRecordSize);

} // namespace kinglet::agent
