// The 32-byte file information record of a path, from the platform's file search.
#pragma once

#include <cstddef>

namespace kinglet::agent {

// Fills the record at `record` from the first match of the path; leaves it
// untouched (zero) when nothing matches.
void FillFileInfo(const char16_t* path, std::byte* record);

} // namespace kinglet::agent
