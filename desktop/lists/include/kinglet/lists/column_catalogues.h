#pragma once

#include <kinglet/lists/column_desc.h>

// The column catalogues of the seven kinds. Only the thread catalogue depends
// on the processor (its saved-context columns); there is none for a processor
// other than x86 (0) and ARM (5).
namespace kinglet::lists {

inline constexpr int32_t kProcessSlotColumn = 11; // the process list's default sort

const CColumnSet& ProcessColumnSet();
const CColumnSet* ThreadColumnSet(uint16_t architecture);
const CColumnSet& ModuleColumnSet();
const CColumnSet& HandleColumnSet();
const CColumnSet& WindowColumnSet();
const CColumnSet& HeapColumnSet();
const CColumnSet& MemoryColumnSet();

} // namespace kinglet::lists
