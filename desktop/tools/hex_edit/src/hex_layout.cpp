/*
 * Maps the hex editor's model and cell metrics to pixels, and pixels back to bytes. The column
 * starts build on each other from left to right, addresses, then hex digits, then characters, so
 * hiding one moves those after it to the left. The caret rectangle and the hit test both take
 * their positions from these starts, which keeps drawing and clicking in agreement.
 */
#include "kinglet/tools/hex_layout.h"

#include <algorithm>

namespace kinglet::tools {

int HexLayout::HexColumnX() const {
    if (!m_metrics.showAddresses) {
        return 0;
    }
    // One blank cell follows the digits: eight digits at 7 pixels give 9 * 7 = 63.
    return m_metrics.charWidth * (AddressDigits() + 1);
}

int HexLayout::CharacterColumnX() const {
    if (!m_metrics.showHex) {
        return HexColumnX();
    }
    // A byte takes three cells, two digits and a blank, so 16 bytes at 7 pixels take 336.
    return HexColumnX() + m_model.RowWidth() * 3 * m_metrics.charWidth;
}

int HexLayout::ContentWidth() const {
    return CharacterColumnX() + m_model.RowWidth() * m_metrics.charWidth;
}

int HexLayout::RowsThatFit(int clientHeight) const {
    return m_metrics.lineHeight > 0 ? clientHeight / m_metrics.lineHeight : 0;
}

std::optional<HexRect> HexLayout::CaretRect() const {
    // The division truncates toward zero, so a caret less than a row above Top also gives row 0;
    // the comparison with Top below is what rejects it.
    const int64_t row = (m_model.Caret() - m_model.Top()) / m_model.RowWidth();
    if (m_model.Caret() < m_model.Top() || row >= std::max(1, m_model.VisibleRows())) {
        return std::nullopt;
    }
    // The column comes from the offset itself and the row from Top, so they agree only while Top
    // is a multiple of the row width.
    const int column = static_cast<int>(m_model.Caret() % m_model.RowWidth());
    const int cw = m_metrics.charWidth;
    HexRect rect{0, static_cast<int>(row) * m_metrics.lineHeight, cw, m_metrics.lineHeight};
    switch (m_model.Area()) {
    case HexArea::Address:
        rect.width = cw * AddressDigits();
        break;
    case HexArea::Characters:
        rect.x = CharacterColumnX() + column * cw;
        break;
    case HexArea::HexHigh:
    case HexArea::HexLow:
        rect.x = HexColumnX() + column * 3 * cw + (m_model.Area() == HexArea::HexLow ? cw : 0);
        break;
    }
    return rect;
}

HexHit HexLayout::HitTest(int x, int y) const {
    const int cw = std::max(1, m_metrics.charWidth);
    // Rounds down for negative y as well: with 20-pixel lines, -5 gives row -1 and -21 gives row
    // -2, where plain division would give 0 and -1.
    const int64_t row = y < 0 ? -1 - (-y - 1) / std::max(1, m_metrics.lineHeight)
                              : y / std::max(1, m_metrics.lineHeight);
    const int64_t rowStart = m_model.Top() + row * m_model.RowWidth();
    const int lastColumn = m_model.RowWidth() - 1;
    HexHit hit;
    int column = 0;
    if (m_metrics.showAddresses && x < HexColumnX()) {
        hit.area = HexArea::Address;
    } else if (m_metrics.showHex && x < CharacterColumnX()) {
        const int within = std::max(0, x - HexColumnX());
        column = std::min(lastColumn, within / (3 * cw));
        // The blank after the digits counts as the low digit: with 10-pixel cells, 25 pixels into
        // a byte is HexLow.
        hit.area = within % (3 * cw) < cw ? HexArea::HexHigh : HexArea::HexLow;
    } else {
        column = std::clamp((x - CharacterColumnX()) / cw, 0, lastColumn);
        hit.area = HexArea::Characters;
    }
    // Size itself is allowed, since the caret may stand one past the last byte.
    hit.offset = std::clamp<int64_t>(rowStart + column, 0, m_model.Size());
    if (hit.offset == m_model.Size() && hit.area == HexArea::HexLow) {
        hit.area = HexArea::HexHigh; // past the end there is only the next byte's place
    }
    return hit;
}

} // namespace kinglet::tools
