// kinglet watch PID: the history series of one process, one line at each
// sample, as the monitor's history graphs show them.
#pragma once

#include "arguments.h"
#include "kinglet/link/device_link.h"

#include <cstdint>
#include <ostream>

namespace kinglet::cli {

inline constexpr char kWatchCommand[] = "watch";
inline constexpr char kWatchUsage[] =
    "PID [--series cpu,heap,handles,committed] [--format csv|table|json] [--period MS] "
    "[--count N]";
inline constexpr char kWatchSummary[] =
    "a process's CPU %, heap bytes, handle count and committed memory at every sample "
    "(every 1000 ms unless --period; until ended unless --count)";

int RunWatch(const Arguments& arguments, uint32_t processId, link::CDeviceLink& link,
             std::ostream& out, std::ostream& err);

} // namespace kinglet::cli
