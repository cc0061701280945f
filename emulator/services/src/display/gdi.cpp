/*
 * Hands out numeric handles for device contexts and bitmaps, and copies screen pixels into bitmaps
 * the caller can read. A capture creates a memory context and a bitmap section, selects the bitmap
 * into the context, then blits from a screen context. The context and bitmap tables share one
 * mutex, and each bitmap records the context it is selected into, which blocks its deletion until
 * it is deselected or that context is deleted. Failures are reported as 0, false or an empty
 * optional.
 */
#include "kinglet/emulator/services/display/gdi.h"

#include <algorithm>
#include <cstring>

namespace kinglet::emulator {

// The argument is ignored: a context stands for the whole screen. Each call adds a table entry
// that stays until releaseDC().
uint32_t Gdi::getDC(uint32_t) {
    std::lock_guard lock(m_mutex);
    uint32_t handle = m_nextContext++;
    m_contexts[handle] = {true, 0};
    return handle;
}

// Accepts screen contexts only; those from createCompatibleDC() must go through deleteDC().
bool Gdi::releaseDC(uint32_t context) {
    std::lock_guard lock(m_mutex);
    auto it = m_contexts.find(context);
    if (it == m_contexts.end() || !it->second.screen)
        return false;
    m_contexts.erase(it);
    return true;
}

std::optional<int> Gdi::deviceCaps(uint32_t context, int index) const {
    std::lock_guard lock(m_mutex);
    if (!m_contexts.count(context))
        return std::nullopt;
    switch (index) {
    case 8:
        return m_screen.width();
    case 10:
        return m_screen.height();
    case ceapi::kCapsBitsPixel:
        return m_screen.bitsPerPixel();
    case 14:
        return 1;
    case ceapi::kCapsNumColors:
        return m_screen.colourCount();
    default:
        return std::nullopt;
    }
}

uint32_t Gdi::systemPaletteEntries(uint32_t context, uint32_t start, uint32_t count,
                                   ceapi::PaletteEntry* entries) const {
    {
        // The lock covers just the handle check; the palette itself is a constant table.
        std::lock_guard lock(m_mutex);
        if (!m_contexts.count(context))
            return 0;
    }
    if (m_screen.bitsPerPixel() != 8 || start >= 256)
        return 0;
    // Requests past the end are shortened: start 250 with count 10 yields 6. With no output buffer
    // the same count is returned and nothing is written.
    uint32_t copied = std::min<uint32_t>(count, 256 - start);
    if (entries)
        std::copy_n(systemPalette().begin() + start, copied, entries);
    return copied;
}

// Returns 0 for a header it can't honour. The pointer placed in bits refers to the bitmap's own
// storage, so it is valid only until deleteObject() removes the bitmap.
uint32_t Gdi::createDibSection(const ceapi::BitmapInfo& info, void** bits) {
    const auto& h = info.header;
    bool depthKnown = h.bitCount == 8 || h.bitCount == 16 || h.bitCount == 24 || h.bitCount == 32;
    if (h.size < sizeof(ceapi::BitmapInfoHeader) || h.width <= 0 || h.height == 0 || !depthKnown ||
        h.planes != 1) {
        return 0;
    }
    // A negative height marks rows stored top first. Widening before the negation keeps the most
    // negative 32-bit height from overflowing.
    int64_t rows = h.height < 0 ? -int64_t{h.height} : h.height;
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which round up to
    // 16 bytes.
    size_t stride = ((static_cast<size_t>(h.width) * h.bitCount + 31) / 32) * 4;
    if (stride * rows > (64u << 20))
        return 0; // no device has a screen that large
    Bitmap bitmap;
    bitmap.width = h.width;
    bitmap.height = h.height;
    bitmap.bitsPerPixel = h.bitCount;
    bitmap.stride = stride;
    bitmap.pixels.assign(stride * rows, 0);
    std::lock_guard lock(m_mutex);
    uint32_t handle = m_nextBitmap++;
    // The address is taken from the stored entry, after the move, so it is the buffer that later
    // blits write into.
    auto& stored = m_bitmaps.emplace(handle, std::move(bitmap)).first->second;
    if (bits)
        *bits = stored.pixels.data();
    return handle;
}

uint32_t Gdi::createCompatibleDC(uint32_t context) {
    std::lock_guard lock(m_mutex);
    // Zero is accepted as "no reference context"; any other value must be a known handle.
    if (context && !m_contexts.count(context))
        return 0;
    uint32_t handle = m_nextContext++;
    m_contexts[handle] = {false, kStockBitmap};
    return handle;
}

// Returns the handle that was selected before, so the caller can put it back, or 0 on failure.
// Screen contexts can't have a bitmap selected.
uint32_t Gdi::selectObject(uint32_t context, uint32_t object) {
    std::lock_guard lock(m_mutex);
    auto it = m_contexts.find(context);
    if (it == m_contexts.end() || it->second.screen)
        return 0;
    // The stock bitmap skips the lookup and the ownership mark, so many contexts may hold it at
    // once.
    if (object != kStockBitmap) {
        auto bitmap = m_bitmaps.find(object);
        if (bitmap == m_bitmaps.end())
            return 0;
        // A bitmap can be selected into one context at a time.
        if (bitmap->second.selectedInto && bitmap->second.selectedInto != context)
            return 0;
        bitmap->second.selectedInto = context;
    }
    uint32_t previous = it->second.bitmap;
    // The previous bitmap becomes free for deletion or for another context. Selecting the same
    // bitmap again must not clear the mark that was just set.
    if (auto old = m_bitmaps.find(previous); old != m_bitmaps.end() && previous != object) {
        old->second.selectedInto = 0;
    }
    it->second.bitmap = object;
    return previous;
}

// Copies without converting, so both sides must have the same depth. Parts outside the screen or
// the bitmap are skipped and still count as success. The caller must hold m_mutex to keep the
// bitmap alive.
bool Gdi::copyScreenInto(Bitmap& bitmap, int x, int y, int width, int height, int sourceX,
                         int sourceY) {
    return m_screen.withPixels([&](const Framebuffer& fb) {
        if (fb.bitsPerPixel() != bitmap.bitsPerPixel)
            return false;
        size_t pixelBytes = static_cast<size_t>(fb.bitsPerPixel()) / 8;
        int rows = bitmap.height < 0 ? -bitmap.height : bitmap.height;
        for (int row = 0; row < height; ++row) {
            int from = sourceY + row, to = y + row;
            if (from < 0 || from >= fb.height() || to < 0 || to >= rows)
                continue;
            // Columns are in bitmap coordinates, limited by the bitmap, the request and the
            // screen. With x = 10 and sourceX = -4 the copy starts at column 14, which reads
            // screen column 0.
            int first = std::max({0, x, x - sourceX}),
                last = std::min({bitmap.width, x + width, fb.width() - sourceX + x});
            if (first >= last)
                continue;
            // A positive height means the bottom row is stored first: in a 240-row bitmap, row 0
            // goes to stored row 239.
            int storedRow = bitmap.height > 0 ? rows - 1 - to : to;
            std::memcpy(bitmap.pixels.data() + storedRow * bitmap.stride + first * pixelBytes,
                        fb.pixels().data() + from * fb.stride() +
                            (first - x + sourceX) * pixelBytes,
                        (last - first) * pixelBytes);
        }
        return true;
    });
}

bool Gdi::bitBlt(uint32_t destination, int x, int y, int width, int height, uint32_t source,
                 int sourceX, int sourceY, uint32_t rop) {
    // The lock stays held for the copy so the bitmap cannot go meanwhile; the
    // screen takes only its own lock, never this one.
    std::lock_guard lock(m_mutex);
    auto dst = m_contexts.find(destination);
    auto src = m_contexts.find(source);
    // Only a plain copy from a screen context to a memory context is supported.
    if (rop != ceapi::kSrcCopy || dst == m_contexts.end() || src == m_contexts.end() ||
        dst->second.screen || !src->second.screen || width < 0 || height < 0) {
        return false;
    }
    auto bitmap = m_bitmaps.find(dst->second.bitmap);
    if (bitmap == m_bitmaps.end())
        return false;
    return copyScreenInto(bitmap->second, x, y, width, height, sourceX, sourceY);
}

bool Gdi::deleteDC(uint32_t context) {
    std::lock_guard lock(m_mutex);
    auto it = m_contexts.find(context);
    if (it == m_contexts.end() || it->second.screen)
        return false;
    // The bitmap outlives the context; clearing the mark lets deleteObject() accept it afterwards.
    if (auto bitmap = m_bitmaps.find(it->second.bitmap); bitmap != m_bitmaps.end()) {
        bitmap->second.selectedInto = 0;
    }
    m_contexts.erase(it);
    return true;
}

bool Gdi::deleteObject(uint32_t object) {
    std::lock_guard lock(m_mutex);
    auto it = m_bitmaps.find(object);
    // A bitmap that is still selected is refused, so a context never keeps a handle to an erased
    // bitmap.
    if (it == m_bitmaps.end() || it->second.selectedInto)
        return false;
    m_bitmaps.erase(it);
    return true;
}

size_t Gdi::liveObjects() const {
    std::lock_guard lock(m_mutex);
    return m_contexts.size() + m_bitmaps.size();
}

} // namespace kinglet::emulator
