/*
 * Keeps the edited bytes, caret, selection and scroll position consistent while input changes
 * them. Changes of length go through Replace, which records the one undo step and recounts the
 * rows; callers move the caret afterwards, because Replace saves the old one for Undo. The caret
 * may stand at Size(), one past the last byte, which is where typing and pasting append. m_top is
 * a byte offset at the start of a row, not a row number.
 */
#include "kinglet/tools/hex_edit_model.h"

#include <algorithm>

namespace kinglet::tools {

namespace {

std::optional<uint8_t> HexDigitValue(char32_t character) {
    if (character >= U'0' && character <= U'9') {
        return static_cast<uint8_t>(character - U'0');
    }
    // Only lower-case letters are digits here; upper-case ones are refused.
    if (character >= U'a' && character <= U'f') {
        return static_cast<uint8_t>(character - U'a' + 10);
    }
    return std::nullopt;
}

constexpr char32_t kBackspace = 8;
constexpr char32_t kTab = 9;
constexpr char32_t kCtrlX = 24;

} // namespace

void HexEditModel::SetData(std::vector<uint8_t> data) {
    m_data = std::move(data);
    m_top = 0;
    m_caret = 0;
    m_area = HexArea::HexHigh;
    ClearSelection();
    m_undo.reset();
    m_openByte = -1;
    m_dragging = false;
    // The visible rows and the top's limit depend on the data's size, so they are worked out again
    // once the new bytes are in place.
    SetWindowRows(m_windowRows);
}

std::vector<uint8_t> HexEditModel::DetachData() {
    std::vector<uint8_t> data = std::move(m_data);
    // Resets the moved-from vector along with the caret, selection and undo step that referred to
    // it.
    SetData({});
    return data;
}

void HexEditModel::SetRowWidth(int bytesPerRow) {
    // At least 1, since the row calculations divide by the width.
    m_rowWidth = std::max(1, bytesPerRow);
    // The old top may fall inside a row of the new width: 24 becomes 16 when rows grow to 16
    // bytes.
    m_top = RowStart(m_top);
    SetWindowRows(m_windowRows);
}

int64_t HexEditModel::TotalRows() const {
    return (Size() + m_rowWidth - 1) / m_rowWidth;
}

void HexEditModel::SetWindowRows(int rowsThatFit) {
    // The requested count is kept apart from m_visibleRows so that the latter can be derived again
    // when the data grows or shrinks. With 20 bytes in rows of 8, a window of 10 rows shows 3, the
    // last one partial.
    m_windowRows = std::max(0, rowsThatFit);
    m_visibleRows = m_windowRows;
    m_partialLastRow = false;
    if (int64_t{m_visibleRows} * m_rowWidth > Size()) {
        // Every row of the data fits: as many rows as the data has.
        m_visibleRows = static_cast<int>(TotalRows());
        m_partialLastRow = Size() % m_rowWidth != 0;
    }
    m_top = std::clamp<int64_t>(m_top, 0, MaxTop());
}

int64_t HexEditModel::MaxTop() const {
    // Counts as one row even when none is visible, so the last row can still be the top. 20 bytes
    // in rows of 8 with 2 visible give (3 - 2) * 8 = 8.
    const int64_t pageRows = std::max(1, m_visibleRows);
    return std::max<int64_t>(0, TotalRows() - pageRows) * m_rowWidth;
}

// The two ends are stored in the order they were made, so a backward selection has its start above
// its end; here they are put in order. An end of -1, or two equal ends, means no selection.
std::optional<HexRange> HexEditModel::Selection() const {
    if (m_selectionStart < 0 || m_selectionEnd < 0 || m_selectionStart == m_selectionEnd) {
        return std::nullopt;
    }
    return HexRange{std::min(m_selectionStart, m_selectionEnd),
                    std::min(std::max(m_selectionStart, m_selectionEnd), Size())};
}

void HexEditModel::ClearSelection() {
    m_selectionStart = -1;
    m_selectionEnd = -1;
}

void HexEditModel::GoTo(int64_t offset) {
    ClearSelection();
    m_openByte = -1;
    m_caret = std::clamp<int64_t>(offset, 0, Size());
    ScrollCaretIntoView();
}

// Scrolls as little as needed: a caret above the window becomes the top row, one below it the last
// visible row. With 4 visible rows and the caret in row 10, the top becomes row 7.
void HexEditModel::ScrollCaretIntoView() {
    const int64_t pageRows = std::max(1, m_visibleRows);
    const int64_t caretRow = m_caret / m_rowWidth;
    const int64_t topRow = m_top / m_rowWidth;
    if (caretRow < topRow) {
        m_top = caretRow * m_rowWidth;
    } else if (caretRow >= topRow + pageRows) {
        m_top = (caretRow - pageRows + 1) * m_rowWidth;
    }
    m_top = std::clamp<int64_t>(m_top, 0, MaxTop());
}

void HexEditModel::ScrollRows(int64_t rows) {
    const int64_t top = std::clamp<int64_t>(m_top + rows * m_rowWidth, 0, MaxTop());
    const int64_t moved = top - m_top;
    m_top = top;
    // The caret follows by the distance really scrolled after clamping, not by the distance asked
    // for.
    if (moved > 0) {
        m_caret = std::min(Size(), m_caret + moved);
    }
}

void HexEditModel::ScrollToRow(int64_t row) {
    ScrollRows(row - m_top / m_rowWidth);
}

void HexEditModel::MoveCaret(int64_t caret, HexArea area, bool shift) {
    caret = std::clamp<int64_t>(caret, 0, Size());
    if (shift) {
        // The old caret becomes the fixed end when a selection begins; later shifted moves shift
        // the other end. Going from the high to the low digit of byte 5 leaves both ends at 5,
        // which is still no selection; the next step right makes it [5, 6).
        if (!Selection()) {
            m_selectionStart = m_caret;
        }
        m_selectionEnd = caret;
    } else {
        ClearSelection();
    }
    m_caret = caret;
    m_area = area;
    m_openByte = -1;
    ScrollCaretIntoView();
}

void HexEditModel::MoveByKey(HexKey key, bool ctrl, bool shift) {
    const int64_t page = int64_t{std::max(1, m_visibleRows)} * m_rowWidth;
    const int64_t last = std::max<int64_t>(0, Size() - 1);
    // Moves to another byte by Right, Home or End land on its high digit; the character area stays
    // as it is.
    const HexArea rowArea = IsHexArea(m_area) ? HexArea::HexHigh : m_area;
    switch (key) {
    case HexKey::Left:
        // In the hexadecimal areas Left and Right step by digit: Left from a high digit goes to
        // the low digit of the byte before.
        if (m_area == HexArea::HexLow) {
            MoveCaret(m_caret, HexArea::HexHigh, shift);
        } else if (m_caret > 0) {
            MoveCaret(m_caret - 1, IsHexArea(m_area) ? HexArea::HexLow : m_area, shift);
        }
        break;
    case HexKey::Right:
        if (m_area == HexArea::HexHigh) {
            if (m_caret < Size()) {
                MoveCaret(m_caret, HexArea::HexLow, shift);
            }
        } else if (m_caret < Size()) {
            MoveCaret(m_caret + 1, rowArea, shift);
        }
        break;
    case HexKey::Up:
        if (m_caret >= m_rowWidth) {
            MoveCaret(m_caret - m_rowWidth, m_area, shift);
        }
        break;
    case HexKey::Down:
        // Equality is allowed so that the caret can reach the append position at Size().
        if (m_caret + m_rowWidth <= Size()) {
            MoveCaret(m_caret + m_rowWidth, m_area, shift);
        }
        break;
    case HexKey::PageUp:
        // The window moves by a page before the caret does, so the caret keeps its row on the
        // screen unless an end of the data is reached.
        m_top = std::max<int64_t>(0, m_top - page);
        MoveCaret(m_caret - page, m_area, shift);
        break;
    case HexKey::PageDown:
        m_top = std::min(MaxTop(), m_top + page);
        MoveCaret(m_caret + page, m_area, shift);
        break;
    case HexKey::Home:
        if (ctrl) {
            m_top = 0;
        }
        MoveCaret(ctrl ? 0 : RowStart(m_caret), rowArea, shift);
        break;
    case HexKey::End:
        MoveCaret(ctrl ? last : std::min(RowStart(m_caret) + m_rowWidth - 1, last), rowArea, shift);
        break;
    default:
        break;
    }
}

void HexEditModel::KeyDown(HexKey key, bool shift, bool ctrl) {
    switch (key) {
    case HexKey::Tab:
        m_area = m_area == HexArea::Characters ? HexArea::HexHigh : HexArea::Characters;
        m_openByte = -1;
        break;
    case HexKey::Insert:
        if (!m_readOnly) {
            InsertZeros();
        }
        break;
    case HexKey::Delete:
        if (m_readOnly) {
            break;
        }
        if (Selection()) {
            DeleteSelection();
        } else {
            DeleteAtCaret(false);
        }
        break;
    default:
        MoveByKey(key, ctrl, shift);
        break;
    }
}

void HexEditModel::TypeCharacter(char32_t character, bool ctrl) {
    if (m_readOnly) {
        return;
    }
    if (ctrl) {
        // Copy, paste and undo need the clipboard and are the window's.
        if (character == kCtrlX || character == U'x' || character == U'X') {
            DeleteSelection();
        }
        return;
    }
    // The Tab key is handled in KeyDown and must not also be typed as a byte.
    if (character == kTab) {
        return;
    }
    if (character == kBackspace) {
        DeleteAtCaret(true);
        return;
    }
    // Happens before the character is examined, so one that is no hex digit still drops the
    // selection.
    ClearSelection();
    if (m_area == HexArea::Characters) {
        TypeByte(static_cast<uint8_t>(character & 0xFF));
    } else if (IsHexArea(m_area)) {
        if (const auto digit = HexDigitValue(character)) {
            TypeHexDigit(*digit);
        }
    }
}

void HexEditModel::TypeByte(uint8_t byte) {
    const int64_t at = m_caret;
    const uint8_t bytes[] = {byte};
    // Overwrites the byte at the caret, or appends when the caret is at the end.
    Replace(at, at < Size() ? 1 : 0, bytes);
    m_caret = at + 1;
    ScrollCaretIntoView();
}

// Each digit replaces half of the byte and keeps the other half. Typing "a" then "5" over 3C gives
// AC, then A5, and one Undo returns to 3C. At the end of the data the missing half counts as zero.
void HexEditModel::TypeHexDigit(uint8_t digit) {
    const int64_t at = m_caret;
    const uint8_t old = at < Size() ? m_data[at] : 0;
    if (m_area == HexArea::HexHigh) {
        const uint8_t bytes[] = {static_cast<uint8_t>(digit << 4 | (old & 0x0F))};
        Replace(at, at < Size() ? 1 : 0, bytes);
        m_area = HexArea::HexLow;
        // Set after Replace, which clears it.
        m_openByte = at;
        ScrollCaretIntoView();
        return;
    }
    const uint8_t value = static_cast<uint8_t>((old & 0xF0) | digit);
    // Writing in place keeps the undo step of the high digit, whose inserted count of one still
    // fits. If the caret moved in between, the low digit is an edit of its own.
    if (m_openByte == at && at < Size()) {
        m_data[at] = value; // the same byte's edit: undone together with its high digit
    } else {
        const uint8_t bytes[] = {value};
        Replace(at, at < Size() ? 1 : 0, bytes);
    }
    m_openByte = -1;
    m_caret = at + 1;
    m_area = HexArea::HexHigh;
    ScrollCaretIntoView();
}

// The caller must keep offset and removeCount inside the data. The step recorded here overwrites
// the previous one.
void HexEditModel::Replace(int64_t offset, int64_t removeCount, std::span<const uint8_t> bytes) {
    const auto first = m_data.begin() + offset;
    m_undo = Edit{offset, std::vector<uint8_t>(first, first + removeCount),
                  static_cast<int64_t>(bytes.size()), m_caret, m_area};
    m_data.erase(first, first + removeCount);
    // The position is taken from begin() again because erase invalidated `first`.
    m_data.insert(m_data.begin() + offset, bytes.begin(), bytes.end());
    m_openByte = -1;
    if (removeCount != static_cast<int64_t>(bytes.size())) {
        SetWindowRows(m_windowRows);
    }
    m_caret = std::min(m_caret, Size());
}

void HexEditModel::InsertZeros() {
    const auto selection = Selection();
    // A selection sets how many zeros are inserted, so its size is read before it is cleared. The
    // zeros go in at the caret, which stays in front of them.
    const std::vector<uint8_t> zeros(selection ? selection->size() : 1, 0);
    ClearSelection();
    Replace(m_caret, 0, zeros);
    ScrollCaretIntoView();
}

// Does not test for read-only itself; KeyDown and TypeCharacter do so before calling.
void HexEditModel::DeleteAtCaret(bool before) {
    if (before ? m_caret == 0 : m_caret >= Size()) {
        return;
    }
    const int64_t at = before ? m_caret - 1 : m_caret;
    Replace(at, 1, {});
    m_caret = at;
    // The low digit belonged to the removed byte, so typing starts again at a high digit.
    if (m_area == HexArea::HexLow) {
        m_area = HexArea::HexHigh;
    }
    ScrollCaretIntoView();
}

std::vector<uint8_t> HexEditModel::SelectedBytes() const {
    const auto selection = Selection();
    if (!selection) {
        return {};
    }
    return {m_data.begin() + selection->first, m_data.begin() + selection->end};
}

void HexEditModel::DeleteSelection() {
    const auto selection = Selection();
    if (!selection || m_readOnly) {
        return;
    }
    ClearSelection();
    Replace(selection->first, selection->size(), {});
    m_caret = selection->first;
    if (m_area == HexArea::HexLow) {
        m_area = HexArea::HexHigh;
    }
    ScrollCaretIntoView();
}

void HexEditModel::Paste(std::span<const uint8_t> bytes) {
    if (m_readOnly || bytes.empty()) {
        return;
    }
    const auto selection = Selection();
    const int64_t at = selection ? selection->first : m_caret;
    ClearSelection();
    const int64_t count = static_cast<int64_t>(bytes.size());
    // Overwrites as many bytes as remain and appends the rest: 3 bytes pasted at 8 into 10 remove
    // 2 and leave 11. A selection gives just the start; its length plays no part.
    Replace(at, std::min(count, Size() - at), bytes);
    m_caret = std::min(Size(), at + count);
    if (m_area == HexArea::HexLow) {
        m_area = HexArea::HexHigh;
    }
    ScrollCaretIntoView();
}

void HexEditModel::SelectAll() {
    if (!CanSelectAll()) {
        return;
    }
    m_selectionStart = 0;
    m_selectionEnd = Size();
}

void HexEditModel::Undo() {
    if (!CanUndo()) {
        return;
    }
    // Taken out first, so the step is used up and a second Undo does nothing.
    const Edit edit = std::move(*m_undo);
    m_undo.reset();
    const auto first = m_data.begin() + edit.offset;
    m_data.erase(first, first + edit.insertedCount);
    m_data.insert(m_data.begin() + edit.offset, edit.removed.begin(), edit.removed.end());
    ClearSelection();
    m_openByte = -1;
    // The row count must match the restored size before the caret is scrolled into view.
    SetWindowRows(m_windowRows);
    m_caret = std::min(edit.caret, Size());
    m_area = edit.area;
    ScrollCaretIntoView();
}

void HexEditModel::Click(HexHit hit, bool shift) {
    const int64_t offset = std::clamp<int64_t>(hit.offset, 0, Size());
    if (shift) {
        // Uses the caret from before this click as the anchor, so it must run before m_caret
        // changes. A shifted click starts no drag.
        SelectBetween(m_caret, offset);
    } else {
        ClearSelection();
        m_dragging = true;
        m_dragAnchor = offset;
    }
    m_caret = offset;
    m_area = hit.area;
    m_openByte = -1;
    ScrollCaretIntoView();
}

void HexEditModel::DragTo(HexHit hit) {
    if (!m_dragging) {
        return;
    }
    const int64_t offset = std::clamp<int64_t>(hit.offset, 0, Size());
    // Back on the byte where the drag began, nothing is selected, although SelectBetween would
    // take that one byte.
    if (offset == m_dragAnchor) {
        ClearSelection();
    } else {
        SelectBetween(m_dragAnchor, offset);
    }
    m_caret = offset;
    ScrollCaretIntoView();
}

void HexEditModel::SelectBetween(int64_t anchorByte, int64_t byte) {
    // Both bytes belong to the selection.
    if (byte >= anchorByte) {
        m_selectionStart = anchorByte;
        m_selectionEnd = std::min(byte + 1, Size());
    } else {
        // Going backward, the fixed end lies one past the anchor so that the anchor is included:
        // anchor 5 and byte 2 store 6 and 2, which Selection() returns as [2, 6).
        m_selectionStart = std::min(anchorByte + 1, Size());
        m_selectionEnd = byte;
    }
}

} // namespace kinglet::tools
