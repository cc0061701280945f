// Where the hex editor's columns, rows and caret lie in pixels, measured from
// the font's character width and line height, and which byte a point hits.
#pragma once

#include "kinglet/tools/hex_edit_model.h"

#include <optional>

namespace kinglet::tools {

struct HexMetrics {
    int charWidth = 8;         // advance width of the digit "0"
    int lineHeight = 16;       // height of a line
    bool longAddresses = true; // 8 address digits, else 4
    bool showAddresses = true;
    bool showHex = true;
};

struct HexRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const HexRect&) const = default;
};

class HexLayout {
public:
    HexLayout(const HexEditModel& model, HexMetrics metrics) : m_model(model), m_metrics(metrics) {}

    int AddressDigits() const { return m_metrics.longAddresses ? 8 : 4; }
    int HexColumnX() const;
    int CharacterColumnX() const;
    // Width of the three columns together.
    int ContentWidth() const;
    // The rows a window of this height holds.
    int RowsThatFit(int clientHeight) const;

    // The caret's cell, or nothing when its row is not visible.
    std::optional<HexRect> CaretRect() const;
    // The byte and area at a point of the window (rows above or below the
    // window's area give the byte at the same column of that row).
    HexHit HitTest(int x, int y) const;

private:
    const HexEditModel& m_model;
    HexMetrics m_metrics;
};

} // namespace kinglet::tools
