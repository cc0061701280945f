// The history of each process while the monitor is connected: at every
// refresh a point of CPU %, heap bytes, handle count and committed memory,
// kept in a ring of a fixed number of points per process. A process that is
// no longer listed is forgotten, so the history's memory stays bounded by the
// ring's size times the processes alive at once, however long the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kinglet::snapshots {

enum class Series : uint8_t { Cpu, HeapBytes, Handles, Committed };
inline constexpr Series kAllSeries[] = {Series::Cpu, Series::HeapBytes, Series::Handles,
                                        Series::Committed};

// "cpu", "heap", "handles", "committed"; and back (nullopt for another word).
std::string_view SeriesName(Series series);
std::optional<Series> SeriesNamed(std::string_view name);
// "CPU %", "Heap bytes", "Handles", "Committed bytes".
std::string_view SeriesTitle(Series series);

// One refresh's figures of a process; a series not read at that refresh is empty.
struct HistoryPoint {
    uint64_t refresh = 0; // the refresh's number, counting from 1
    std::optional<int64_t> values[std::size(kAllSeries)];

    std::optional<int64_t> Value(Series series) const {
        return values[static_cast<std::size_t>(series)];
    }
    void Set(Series series, int64_t value) { values[static_cast<std::size_t>(series)] = value; }
};

// A fixed number of points, the oldest overwritten first.
class CPointRing {
public:
    explicit CPointRing(std::size_t capacity) : m_points(capacity) {}
    void Add(const HistoryPoint& point);
    std::size_t Size() const { return m_size; }
    std::size_t Capacity() const { return m_points.size(); }
    // Oldest first.
    std::vector<HistoryPoint> Points() const;
    // The newest point, for a refresh that adds to it.
    HistoryPoint* Newest();

private:
    std::vector<HistoryPoint> m_points;
    std::size_t m_next = 0;
    std::size_t m_size = 0;
};

class CProcessHistory {
public:
    static constexpr std::size_t kDefaultPoints = 240; // two minutes at 500 ms

    explicit CProcessHistory(std::size_t pointsPerProcess = kDefaultPoints)
        : m_pointsPerProcess(pointsPerProcess) {}

    // Starts a refresh: the points recorded until the next one belong to it.
    void BeginRefresh() { ++m_refresh; }
    // A figure of a process at this refresh.
    void Record(uint32_t processId, Series series, int64_t value);
    // Forgets the processes that are not in the list (ended ones).
    void Keep(std::span<const uint32_t> listedProcessIds);
    void Clear();

    std::vector<HistoryPoint> PointsOf(uint32_t processId) const;
    std::size_t ProcessCount() const { return m_rings.size(); }
    std::size_t PointCount() const;
    std::size_t PointsPerProcess() const { return m_pointsPerProcess; }
    uint64_t Refreshes() const { return m_refresh; }

private:
    std::size_t m_pointsPerProcess;
    uint64_t m_refresh = 0;
    std::unordered_map<uint32_t, CPointRing> m_rings;
};

} // namespace kinglet::snapshots
