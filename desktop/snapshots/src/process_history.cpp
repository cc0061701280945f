#include <algorithm>
#include <kinglet/snapshots/process_history.h>
#include <unordered_set>

namespace kinglet::snapshots {
namespace {

struct SeriesWords {
    Series series;
    std::string_view name;
    std::string_view title;
};

constexpr SeriesWords kSeriesWords[] = {
    {Series::Cpu, "cpu", "CPU %"},
    {Series::HeapBytes, "heap", "Heap bytes"},
    {Series::Handles, "handles", "Handles"},
    {Series::Committed, "committed", "Committed bytes"},
};

} // namespace

std::string_view SeriesName(Series series) {
    return kSeriesWords[static_cast<std::size_t>(series)].name;
}

std::string_view SeriesTitle(Series series) {
    return kSeriesWords[static_cast<std::size_t>(series)].title;
}

std::optional<Series> SeriesNamed(std::string_view name) {
    for (const auto& words : kSeriesWords) {
        if (words.name == name) {
            return words.series;
        }
    }
    return std::nullopt;
}

void CPointRing::Add(const HistoryPoint& point) {
    if (m_points.empty()) {
        return;
    }
    m_points[m_next] = point;
    m_next = (m_next + 1) % m_points.size();
    m_size = std::min(m_size + 1, m_points.size());
}

std::vector<HistoryPoint> CPointRing::Points() const {
    std::vector<HistoryPoint> points;
    points.reserve(m_size);
    const std::size_t first =
        (m_next + m_points.size() - m_size) % std::max<std::size_t>(1, m_points.size());
    for (std::size_t i = 0; i < m_size; ++i) {
        points.push_back(m_points[(first + i) % m_points.size()]);
    }
    return points;
}

HistoryPoint* CPointRing::Newest() {
    if (m_size == 0) {
        return nullptr;
    }
    return &m_points[(m_next + m_points.size() - 1) % m_points.size()];
}

void CProcessHistory::Record(uint32_t processId, Series series, int64_t value) {
    auto [found, created] = m_rings.try_emplace(processId, m_pointsPerProcess);
    CPointRing& ring = found->second;
    HistoryPoint* newest = ring.Newest();
    if (newest == nullptr || newest->refresh != m_refresh) {
        HistoryPoint point;
        point.refresh = m_refresh;
        ring.Add(point);
        newest = ring.Newest();
    }
    if (newest != nullptr) {
        newest->Set(series, value);
    }
}

void CProcessHistory::Keep(std::span<const uint32_t> listedProcessIds) {
    const std::unordered_set<uint32_t> listed(listedProcessIds.begin(), listedProcessIds.end());
    std::erase_if(m_rings, [&listed](const auto& item) { return !listed.contains(item.first); });
}

void CProcessHistory::Clear() {
    m_rings.clear();
}

std::vector<HistoryPoint> CProcessHistory::PointsOf(uint32_t processId) const {
    const auto found = m_rings.find(processId);
    return found == m_rings.end() ? std::vector<HistoryPoint>() : found->second.Points();
}

std::size_t CProcessHistory::PointCount() const {
    std::size_t count = 0;
    for (const auto& [processId, ring] : m_rings) {
        count += ring.Size();
    }
    return count;
}

} // namespace kinglet::snapshots
