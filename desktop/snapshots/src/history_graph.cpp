#include <algorithm>
#include <kinglet/snapshots/history_graph.h>

namespace kinglet::snapshots {
namespace {

// The range of the points inside the box.
void FindRange(const std::vector<HistoryPoint>& history, Series series, std::size_t slots,
               HistoryGraph& graph) {
    if (series == Series::Cpu) {
        graph.low = 0;
        graph.high = 100;
        return;
    }
    bool any = false;
    const uint64_t newest = history.back().refresh;
    for (const HistoryPoint& point : history) {
        if (const auto value = point.Value(series); value && newest - point.refresh < slots) {
            graph.low = any ? std::min(graph.low, *value) : *value;
            graph.high = any ? std::max(graph.high, *value) : *value;
            any = true;
        }
    }
}

int YOf(int64_t value, const HistoryGraph& graph, int height) {
    if (graph.high == graph.low) {
        return height / 2;
    }
    const double share =
        static_cast<double>(value - graph.low) / static_cast<double>(graph.high - graph.low);
    return static_cast<int>((height - 1) * (1.0 - std::clamp(share, 0.0, 1.0)) + 0.5);
}

} // namespace

HistoryGraph GraphOf(const std::vector<HistoryPoint>& history, Series series, int width, int height,
                     std::size_t slots) {
    HistoryGraph graph;
    if (history.empty() || width < 2 || height < 2 || slots < 2) {
        return graph;
    }
    FindRange(history, series, slots, graph);
    const uint64_t newest = history.back().refresh;
    bool inLine = false;
    uint64_t previous = 0;
    for (const HistoryPoint& point : history) {
        const auto value = point.Value(series);
        const uint64_t age = newest - point.refresh;
        // A refresh that did not record this process breaks the line as well.
        if (!value || age >= slots || (inLine && point.refresh != previous + 1)) {
            inLine = false;
        }
        if (value && age < slots) {
            if (!inLine) {
                graph.lines.emplace_back();
                inLine = true;
            }
            const int x = static_cast<int>((width - 1) - age * (width - 1) / (slots - 1));
            graph.lines.back().push_back({x, YOf(*value, graph, height)});
            graph.latest = std::to_string(*value);
        }
        previous = point.refresh;
    }
    return graph;
}

} // namespace kinglet::snapshots
