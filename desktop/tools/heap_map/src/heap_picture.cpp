/*
 * Turns a laid-out heap into coloured segments and per-category totals. Both walk the blocks with
 * their neighbours, because a free block's category depends on whether it touches another free
 * block. Segments are measured in picture units from the heap's base, and their brushes pair a
 * category with one of two shades so that neighbours of one category can be told apart.
 */
#include "kinglet/heap_map/heap_picture.h"

#include <algorithm>
#include <optional>

namespace kinglet::heap_map {

namespace {

bool AdjoinsFree(const HeapBlock& lower, const HeapBlock& upper) {
    return lower.IsFree() && upper.IsFree() &&
           uint64_t{lower.Address()} + lower.Size() == upper.Address();
}

// Indexed by the category's value, then by the shade, so the rows must keep the order of
// BlockCategory.
constexpr Rgb kShades[3][2] = {
    {{255, 0, 0}, {200, 0, 0}},
    {{0, 0, 255}, {0, 0, 200}},
    {{255, 255, 255}, {200, 200, 200}},
};

// Calls visit(previous, block, next) for every block in address order.
template <class Visit> void ForEachBlock(const HeapInfo& heap, Visit visit) {
    const std::size_t count = heap.blocks.size();
    for (std::size_t i = 0; i < count; ++i) {
        const HeapBlock* previous = i == 0 ? nullptr : &heap.blocks[i - 1];
        const HeapBlock* next = i + 1 == count ? nullptr : &heap.blocks[i + 1];
        if (!visit(previous, heap.blocks[i], next)) {
            return;
        }
    }
}

} // namespace

BlockCategory CategoryOf(const HeapBlock* previous, const HeapBlock& block, const HeapBlock* next) {
    if (!block.IsFree()) {
        return BlockCategory::Allocated;
    }
    // Both sides are checked so that the first and the last block of a free run count as
    // fragmented too.
    if ((next != nullptr && AdjoinsFree(block, *next)) ||
        (previous != nullptr && AdjoinsFree(*previous, block))) {
        return BlockCategory::Fragmented;
    }
    return BlockCategory::Free;
}

Rgb ColourOf(Brush brush) {
    return kShades[static_cast<int>(brush.category)][brush.shade];
}

std::vector<PictureSegment> VisibleSegments(const HeapInfo& heap, int64_t firstVisible,
                                            int64_t endVisible) {
    std::vector<PictureSegment> segments;
    int64_t end = 0;
    std::optional<Brush> previousBrush;
    ForEachBlock(heap,
                 [&](const HeapBlock* previous, const HeapBlock& block, const HeapBlock* next) {
                     int64_t left = (int64_t{block.layoutPosition} - heap.base) / kBytesPerUnit;
                     // A block below 16 bytes still gets one unit, or it would not be painted.
                     int64_t width = std::max<int64_t>(block.Size() / kBytesPerUnit, 1);
                     // Cut divisions can leave a hole after the previous segment. This one then
                     // starts at that end and grows by the same amount, keeping its right edge.
                     if (left > end) {
                         width += left - end;
                         left = end;
                     }
                     if (left > endVisible) {
                         return false;
                     }
                     end = left + width;
                     Brush brush{CategoryOf(previous, block, next), 0};
                     // The new brush has shade 0, so it matches only a block of the same category
                     // in the first shade. A third one in a row therefore returns to shade 0.
                     if (previousBrush == brush) {
                         brush.shade = 1;
                     }
                     previousBrush = brush;
                     // Blocks left of the view are skipped only here, since their ends and shades
                     // decide those of later blocks.
                     if (left < endVisible && end > firstVisible) {
                         segments.push_back({left, width, brush, &block});
                     }
                     return true;
                 });
    return segments;
}

CategorySummary SummariseCategories(const HeapInfo& heap) {
    CategorySummary summary{};
    ForEachBlock(
        heap, [&](const HeapBlock* previous, const HeapBlock& block, const HeapBlock* next) {
            CategoryTotals& totals = summary[static_cast<int>(CategoryOf(previous, block, next))];
            totals.bytes += block.Size();
            ++totals.blocks;
            return true;
        });
    return summary;
}

} // namespace kinglet::heap_map
