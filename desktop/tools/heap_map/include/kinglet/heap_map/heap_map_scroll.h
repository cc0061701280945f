// Zoom and horizontal scrolling of the heap picture. The picture is zoom
// times as wide as the control; the logical axis is the selected heap in
// units of 16 bytes. The scroll bar counts pixels of the picture, or whole
// control widths when the pixel range would not fit its 16-bit thumb.
//
// All conversions are done in 64 bits with truncating division. A heap of
// fewer than 16 bytes (extent 0) and a control of no width divide as if they
// were one unit or one pixel wide, so that no conversion divides by zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kinglet::heap_map {

inline constexpr int32_t kMinZoom = 1;
inline constexpr int32_t kMaxZoom = 100000;
// Above this pixel range the scroll bar counts control widths.
inline constexpr int64_t kLargestPixelRange = 65535;

enum class ScrollRequest { LineLeft, LineRight, PageLeft, PageRight, Thumb, LeftEnd, RightEnd };

// The zoom field's text as a zoom: an integer from 1 to 100000, else none.
std::optional<int32_t> ParseZoom(std::string_view text);

class HeapMapScroll {
public:
    // The picture control's client size: scroll position 0, zoom kept,
    // picture width and heap extent the control's width, no big range.
    void SetClient(int32_t width, int32_t height);
    // A new client size later: the heap and the zoom stay, the picture
    // width and the scroll bar follow the new width.
    void Resize(int32_t width, int32_t height);

    // Zooms and sets the scroll bar's range; the scroll position stays unless
    // it lies beyond the new range.
    void SetZoom(int32_t zoom);
    // Shows a heap of `capacity` bytes, keeping the scroll bar where it is
    // unless it lies beyond the heap.
    void ShowHeap(uint32_t capacity);

    // A scroll bar message; `thumb` is the thumb's position for Thumb. True
    // when the position changed (the picture must be repainted). A request
    // that would pass an end of the range does nothing.
    bool Scroll(ScrollRequest request, int32_t thumb = 0);

    // Drag scrolling in the picture, by the device x of the mouse.
    void BeginDrag(int32_t x);
    bool DragTo(int32_t x); // true when the position changed
    void EndDrag() { m_dragging = false; }
    bool Dragging() const { return m_dragging; }

    // Bar value of a logical position and back.
    int64_t BarValueOf(int64_t logical) const;
    int64_t LogicalOf(int64_t barValue) const;
    // Device and logical x of the picture under the current scroll position.
    int64_t LogicalX(int64_t deviceX) const;
    int64_t DeviceX(int64_t logical) const;
    // Logical columns the control shows: [ScrollPosition(), that + LogicalClientWidth()).
    int64_t LogicalClientWidth() const;

    int32_t Zoom() const { return m_zoom; }
    int32_t ClientWidth() const { return m_clientWidth; }
    int32_t ClientHeight() const { return m_clientHeight; }
    int64_t PictureWidth() const { return m_pictureWidth; }
    int64_t HeapExtent() const { return m_heapExtent; }
    int64_t ScrollPosition() const { return m_scrollPosition; }
    bool BigRange() const { return m_bigRange; }
    // The scroll bar: range 0..BarMaximum(), thumb at BarValue().
    int64_t BarMaximum() const { return m_barMaximum; }
    int64_t BarValue() const { return m_barValue; }

private:
    int64_t Extent() const { return m_heapExtent > 0 ? m_heapExtent : 1; }
    int64_t Width() const { return m_clientWidth > 0 ? m_clientWidth : 1; }
    int64_t Picture() const { return m_pictureWidth > 0 ? m_pictureWidth : 1; }
    // Moves the bar to `barValue` and the position to its logical value.
    void MoveBar(int64_t barValue);

    int32_t m_zoom = 1;
    int32_t m_clientWidth = 0;
    int32_t m_clientHeight = 0;
    int64_t m_pictureWidth = 0;
    int64_t m_heapExtent = 0;
    int64_t m_scrollPosition = 0;
    bool m_bigRange = false;
    int64_t m_barMaximum = 0;
    int64_t m_barValue = 0;
    bool m_dragging = false;
    int32_t m_dragStartX = 0;
    int64_t m_dragStartPosition = 0;
};

} // namespace kinglet::heap_map
