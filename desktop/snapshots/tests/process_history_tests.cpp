// The process history: its rings keep the newest points in order, a long run
// with processes coming and going keeps its memory flat, and the graphs place
// each refresh's point with gaps where a series was not read.
#include <gtest/gtest.h>
#include <kinglet/snapshots/history_graph.h>
#include <kinglet/snapshots/process_history.h>

namespace kinglet::snapshots {
namespace {

TEST(ProcessHistory, ARingKeepsTheNewestPointsOldestFirst) {
    CProcessHistory history(3);
    for (int refresh = 1; refresh <= 5; ++refresh) {
        history.BeginRefresh();
        history.Record(7, Series::Cpu, refresh * 10);
        history.Record(7, Series::Handles, refresh); // the same refresh's point
    }
    const auto points = history.PointsOf(7);
    ASSERT_EQ(points.size(), 3u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].refresh, i + 3);
        EXPECT_EQ(points[i].Value(Series::Cpu), static_cast<int64_t>((i + 3) * 10));
        EXPECT_EQ(points[i].Value(Series::Handles), static_cast<int64_t>(i + 3));
        EXPECT_FALSE(points[i].Value(Series::HeapBytes).has_value());
    }
    EXPECT_TRUE(history.PointsOf(8).empty());
}

// A day at 500 ms with processes that start and end all the time: the points
// kept never exceed a ring for each process alive at once, and ended
// processes leave nothing behind.
TEST(ProcessHistory, MemoryStaysFlatOverALongRunWithProcessesComingAndGoing) {
    constexpr std::size_t kRing = 64;
    constexpr uint32_t kAlive = 12;
    constexpr uint64_t kRefreshes = 172800;
    CProcessHistory history(kRing);
    std::size_t mostPoints = 0;
    std::size_t pointsAtTenth = 0;
    for (uint64_t refresh = 1; refresh <= kRefreshes; ++refresh) {
        history.BeginRefresh();
        std::vector<uint32_t> listed;
        for (uint32_t slot = 0; slot < kAlive; ++slot) {
            // Each slot's process lives a different while, then another takes its place.
            const uint32_t processId =
                slot * 1000003u + static_cast<uint32_t>(refresh / (17 + slot));
            listed.push_back(processId);
            history.Record(processId, Series::Cpu, static_cast<int64_t>(refresh % 100));
            history.Record(processId, Series::HeapBytes, static_cast<int64_t>(refresh));
        }
        history.Keep(listed);
        mostPoints = std::max(mostPoints, history.PointCount());
        if (refresh == kRefreshes / 10) {
            pointsAtTenth = history.PointCount();
        }
    }
    EXPECT_EQ(history.ProcessCount(), kAlive);
    EXPECT_LE(mostPoints, kRing * kAlive);
    EXPECT_LE(history.PointCount(), pointsAtTenth + kRing * kAlive / 2)
        << "the history grew between a tenth of the run and its end";
    EXPECT_EQ(history.Refreshes(), kRefreshes);
}

struct GraphCase {
    const char* name;
    std::vector<std::pair<uint64_t, std::optional<int64_t>>> points; // refresh, value
    Series series;
    std::vector<std::vector<GraphPoint>> lines;
    int64_t low, high;
};

// A box of 11 × 11 pixels holding 6 refreshes: one refresh every 2 pixels.
const GraphCase kGraphs[] = {
    {"rising heap",
     {{1, 100}, {2, 150}, {3, 200}},
     Series::HeapBytes,
     {{{6, 10}, {8, 5}, {10, 0}}},
     100,
     200},
    {"cpu on its fixed scale", {{4, 50}, {5, 100}}, Series::Cpu, {{{8, 5}, {10, 0}}}, 0, 100},
    {"gap where a refresh did not read it",
     {{1, 5}, {2, std::nullopt}, {3, 9}},
     Series::Handles,
     {{{6, 10}}, {{10, 0}}},
     5,
     9},
    {"a refresh that missed the process",
     {{1, 5}, {3, 9}},
     Series::Handles,
     {{{6, 10}}, {{10, 0}}},
     5,
     9},
    {"flat in the middle", {{1, 7}, {2, 7}}, Series::Committed, {{{8, 5}, {10, 5}}}, 7, 7},
    {"older than the box",
     {{1, 1}, {9, 2}, {10, 4}},
     Series::HeapBytes,
     {{{8, 10}, {10, 0}}},
     2,
     4},
};

class GraphOfHistory : public ::testing::TestWithParam<GraphCase> {};

TEST_P(GraphOfHistory, PlacesEachRefreshAndBreaksAtGaps) {
    std::vector<HistoryPoint> history;
    for (const auto& [refresh, value] : GetParam().points) {
        HistoryPoint point;
        point.refresh = refresh;
        if (value) {
            point.Set(GetParam().series, *value);
        }
        history.push_back(point);
    }
    const HistoryGraph graph = GraphOf(history, GetParam().series, 11, 11, 6);
    EXPECT_EQ(graph.lines, GetParam().lines);
    EXPECT_EQ(graph.low, GetParam().low);
    EXPECT_EQ(graph.high, GetParam().high);
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphOfHistory, ::testing::ValuesIn(kGraphs),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
} // namespace kinglet::snapshots
