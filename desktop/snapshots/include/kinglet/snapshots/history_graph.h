// A series of the process history as a small graph: polylines in a box of
// pixels, the newest point at the right edge and one step per refresh, a gap
// where a refresh did not read the series; the range and the latest value as
// texts.
#pragma once

#include <cstdint>
#include <kinglet/snapshots/process_history.h>
#include <string>
#include <vector>

namespace kinglet::snapshots {

struct GraphPoint {
    int x;
    int y;
    friend bool operator==(const GraphPoint&, const GraphPoint&) = default;
};

struct HistoryGraph {
    std::vector<std::vector<GraphPoint>> lines; // runs of points without a gap
    int64_t low = 0;                            // the value at the bottom edge
    int64_t high = 0;                           // and at the top edge
    std::string latest;                         // "" when the series has no value yet
};

// Points of `history` (oldest first) in a box of width × height pixels, where
// the box holds `slots` refreshes. CPU % spans 0 to 100; the other series
// span their lowest to their highest value (a flat series lies in the middle).
HistoryGraph GraphOf(const std::vector<HistoryPoint>& history, Series series, int width, int height,
                     std::size_t slots);

} // namespace kinglet::snapshots
