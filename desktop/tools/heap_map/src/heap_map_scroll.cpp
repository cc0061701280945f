/*
 * Relates three measures of the heap picture: units of the heap, pixels in the window and values
 * of the scroll bar. Zoom sets the picture's width in pixels, the shown heap sets its extent in
 * units, and the conversions at the end scale by the ratio of the two. Scrolling sets the bar
 * value and derives the position from it, while dragging sets the position and derives the bar
 * value.
 */
#include "kinglet/heap_map/heap_map_scroll.h"

#include <algorithm>
#include <charconv>

namespace kinglet::heap_map {

std::optional<int32_t> ParseZoom(std::string_view text) {
    int32_t zoom = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), zoom);
    // The whole text has to be the number: "12x" stops early and is refused, as is a leading
    // space, which from_chars does not skip.
    if (error != std::errc() || end != text.data() + text.size() || zoom < kMinZoom ||
        zoom > kMaxZoom) {
        return std::nullopt;
    }
    return zoom;
}

void HeapMapScroll::SetClient(int32_t width, int32_t height) {
    m_clientWidth = width;
    m_clientHeight = height;
    m_pictureWidth = width;
    m_heapExtent = width;
    m_scrollPosition = 0;
    m_barMaximum = 0;
    m_barValue = 0;
    m_bigRange = false;
    m_dragging = false;
}

void HeapMapScroll::Resize(int32_t width, int32_t height) {
    m_clientWidth = width;
    m_clientHeight = height;
    SetZoom(m_zoom);
}

void HeapMapScroll::SetZoom(int32_t zoom) {
    m_zoom = zoom;
    m_pictureWidth = int64_t{zoom} * m_clientWidth;
    int64_t range = m_pictureWidth - m_clientWidth;
    m_bigRange = range > kLargestPixelRange;
    if (m_bigRange) {
        // In a big range one bar step is a whole client width instead of one pixel.
        range /= Width();
    }
    m_barMaximum = range;
    // LogicalOf reads the picture width and the big range flag, so both are set before this.
    m_scrollPosition = std::min(m_scrollPosition, LogicalOf(range));
    m_barValue = BarValueOf(m_scrollPosition);
}

void HeapMapScroll::ShowHeap(uint32_t capacity) {
    m_heapExtent = capacity / 16;
    m_barValue = std::min(m_barValue, BarValueOf(m_heapExtent));
    // The bar keeps its place from heap to heap, and the position in units follows from the new
    // extent.
    m_scrollPosition = LogicalOf(m_barValue);
}

bool HeapMapScroll::Scroll(ScrollRequest request, int32_t thumb) {
    const int64_t page = m_bigRange ? 10 : m_clientWidth;
    int64_t target = m_barValue;
    switch (request) {
    case ScrollRequest::LineLeft:
        target -= 1;
        break;
    case ScrollRequest::LineRight:
        target += 1;
        break;
    case ScrollRequest::PageLeft:
        target -= page;
        break;
    case ScrollRequest::PageRight:
        target += page;
        break;
    case ScrollRequest::Thumb:
        target = thumb;
        break;
    case ScrollRequest::LeftEnd:
        target = 0;
        break;
    case ScrollRequest::RightEnd:
        target = m_barMaximum;
        break;
    }
    target = std::clamp<int64_t>(target, 0, m_barMaximum);
    if (target == m_barValue) {
        return false;
    }
    MoveBar(target);
    return true;
}

void HeapMapScroll::BeginDrag(int32_t x) {
    m_dragging = true;
    m_dragStartX = x;
    m_dragStartPosition = m_scrollPosition;
}

bool HeapMapScroll::DragTo(int32_t x) {
    if (!m_dragging) {
        return false;
    }
    // Measured from the start of the drag, so rounding does not add up. With 64 units over 800
    // pixels, 100 pixels to the right move the position 8 units back.
    const int64_t movement = (int64_t{x} - m_dragStartX) * Extent() / Picture();
    const int64_t position = m_dragStartPosition - movement;
    // A position past either end is refused, not clamped, and the picture stays where it was.
    if (position < 0 || position >= m_heapExtent - LogicalClientWidth() ||
        position == m_scrollPosition) {
        return false;
    }
    m_scrollPosition = position;
    // MoveBar would round the position to a bar step, so the bar follows the position here.
    m_barValue = BarValueOf(position);
    return true;
}

int64_t HeapMapScroll::BarValueOf(int64_t logical) const {
    const int64_t pixels = logical * m_pictureWidth / Extent();
    return m_bigRange ? pixels / Width() : pixels;
}

int64_t HeapMapScroll::LogicalOf(int64_t barValue) const {
    // Bar value 150 with 64 units over 800 pixels is 150 * 64 / 800 = unit 12.
    const int64_t scaled = barValue * m_heapExtent * (m_bigRange ? m_clientWidth : 1);
    return scaled / Picture();
}

int64_t HeapMapScroll::LogicalX(int64_t deviceX) const {
    return m_scrollPosition + deviceX * Extent() / Picture();
}

int64_t HeapMapScroll::DeviceX(int64_t logical) const {
    return (logical - m_scrollPosition) * Picture() / Extent();
}

int64_t HeapMapScroll::LogicalClientWidth() const {
    return m_clientWidth * Extent() / Picture();
}

void HeapMapScroll::MoveBar(int64_t barValue) {
    m_barValue = barValue;
    m_scrollPosition = LogicalOf(barValue);
}

} // namespace kinglet::heap_map
