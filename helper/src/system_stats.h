// "ReportSystemStats": every process and thread of the device written to the
// kernel's debug output.
#pragma once

namespace kinglet::helper {

void ReportSystemStats();

} // namespace kinglet::helper
