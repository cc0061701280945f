#pragma once
// Drawing objects: the screen's device context, memory contexts, section
// bitmaps with their pixel memory, and the block copy from the screen into a
// bitmap that a screen capture uses. Only what reading the screen needs: a
// copy keeps the screen's depth (a bitmap of another depth is refused).

#include "ceapi/windows.h"
#include "kinglet/emulator/services/display/screen.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kinglet::emulator {

class Gdi {
public:
    explicit Gdi(Screen& screen) : m_screen(screen) {}

    // Every window draws on the one screen; the context names the screen.
    uint32_t getDC(uint32_t window);
    bool releaseDC(uint32_t context);
    // Capabilities 8 (width), 10 (height), 12 (bits per pixel), 14 (planes),
    // 24 (colours); nothing for an unknown context or index.
    std::optional<int> deviceCaps(uint32_t context, int index) const;
    // Entries of the system palette; 0 unless the display has 8 bits per pixel.
    uint32_t systemPaletteEntries(uint32_t context, uint32_t start, uint32_t count,
                                  ceapi::PaletteEntry* entries) const;

    // A bitmap with rows padded to 4 bytes, bottom-up for a positive height.
    uint32_t createDibSection(const ceapi::BitmapInfo& info, void** bits);
    uint32_t createCompatibleDC(uint32_t context);
    uint32_t selectObject(uint32_t context, uint32_t object);
    bool bitBlt(uint32_t destination, int x, int y, int width, int height, uint32_t source,
                int sourceX, int sourceY, uint32_t rop);
    bool deleteDC(uint32_t context);
    bool deleteObject(uint32_t object);

    size_t liveObjects() const;

private:
    struct Bitmap {
        int width = 0;
        int height = 0; // as created: positive is bottom-up
        int bitsPerPixel = 0;
        size_t stride = 0;
        std::vector<uint8_t> pixels;
        uint32_t selectedInto = 0;
    };
    struct Context {
        bool screen = false;
        uint32_t bitmap = 0; // memory contexts: the selected bitmap
    };
    bool copyScreenInto(Bitmap& bitmap, int x, int y, int width, int height, int sourceX,
                        int sourceY);

    Screen& m_screen;
    mutable std::mutex m_mutex;
    std::map<uint32_t, Context> m_contexts;
    std::map<uint32_t, Bitmap> m_bitmaps;
    uint32_t m_nextContext = 0x0D000010;
    uint32_t m_nextBitmap = 0x0B000010;
};

// The stock one-pixel bitmap a new memory context starts with.
inline constexpr uint32_t kStockBitmap = 0x0B000001;

} // namespace kinglet::emulator
