// kinglet snapshot FILE: every list of the device into one snapshot file.
// kinglet diff A B: what changed between two snapshot files, and which
// process grew most; it needs no device.
#pragma once

#include "arguments.h"
#include "kinglet/link/device_link.h"

#include <ostream>

namespace kinglet::cli {

inline constexpr char kSnapshotCommand[] = "snapshot";
inline constexpr char kSnapshotUsage[] = "FILE";
inline constexpr char kSnapshotSummary[] =
    "every list of the device (all processes, every kind) and its system information into FILE";
inline constexpr char kDiffCommand[] = "diff";
inline constexpr char kDiffUsage[] = "EARLIER LATER [--format table|csv|json]";
inline constexpr char kDiffSummary[] =
    "objects added, removed and changed between two snapshots, and each process's growth";

int RunSnapshot(const Arguments& arguments, link::CDeviceLink& link, std::ostream& out,
                std::ostream& err);
int RunDiff(const Arguments& arguments, std::ostream& out, std::ostream& err);

} // namespace kinglet::cli
