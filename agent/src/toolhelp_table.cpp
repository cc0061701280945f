/*
 * Passes the table to ceapi::LoadToolhelpTable and reports a nonzero result as true.
 */
#include "toolhelp_table.h"

namespace kinglet::agent {

bool LoadToolhelp(ToolhelpTable& table) {
    return ceapi::LoadToolhelpTable(table) != 0;
}

} // namespace kinglet::agent
