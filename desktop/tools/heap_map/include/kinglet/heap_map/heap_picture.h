// The picture of one heap: every block a segment in address order, in logical
// units of 16 bytes, coloured by its category, neighbours of one category
// alternating between the category's two shades.
#pragma once

#include "kinglet/heap_map/heap_analysis.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kinglet::heap_map {

enum class BlockCategory { Fragmented, Allocated, Free };

// A free block is fragmented when a free block adjoins it exactly (the next
// one starts at its end, or it starts at the previous one's end).
BlockCategory CategoryOf(const HeapBlock* previous, const HeapBlock& block, const HeapBlock* next);

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    bool operator==(const Rgb&) const = default;
};

// One of the six brushes: a category and its first (0) or second (1) shade.
struct Brush {
    BlockCategory category;
    int shade;
    bool operator==(const Brush&) const = default;
};

Rgb ColourOf(Brush brush);
inline constexpr Rgb kPictureBackground{172, 168, 153};

struct PictureSegment {
    int64_t left;  // logical units
    int64_t width; // at least 1
    Brush brush;
    const HeapBlock* block;
};

// The paint's walk: the segments of the heap that intersect the logical
// columns [firstVisible, endVisible). Gaps that unit rounding leaves are
// closed by widening a segment to the left; the walk stops at the first
// segment that starts beyond endVisible. The shades run over every segment,
// seen or not, so scrolling never changes a block's colour.
std::vector<PictureSegment> VisibleSegments(const HeapInfo& heap, int64_t firstVisible,
                                            int64_t endVisible);

// Bytes and blocks of each category, for the heap as a whole.
struct CategoryTotals {
    uint64_t bytes = 0;
    uint32_t blocks = 0;
};
using CategorySummary = std::array<CategoryTotals, 3>; // indexed by BlockCategory
CategorySummary SummariseCategories(const HeapInfo& heap);

inline constexpr const char* kCategoryNames[] = {"Fragamented Space", "Allocated Space",
                                                 "Free Space"};

} // namespace kinglet::heap_map
