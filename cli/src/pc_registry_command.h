// kinglet pc-registry: the PC registry file that the monitor's Tools menu
// reads, filled from registry text and written out again. It needs no device.
#pragma once

#include "arguments.h"

#include <ostream>

namespace kinglet::cli {

inline constexpr char kPcRegistryCommand[] = "pc-registry";
inline constexpr char kPcRegistryUsage[] = "import FILE | export [FILE]";
inline constexpr char kPcRegistrySummary[] =
    "registry text into the PC registry file the Tools menu reads, or that file's text out";

int RunPcRegistry(const Arguments& arguments, std::ostream& out, std::ostream& err);

} // namespace kinglet::cli
