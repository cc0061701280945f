// HexEditModel: the hex editor without a window. It holds the bytes, the
// first visible row, the caret with its area and the selection, and turns
// keys, typed characters, clicks and drags into changes of them. The window
// measures the font, paints the rows and forwards its input here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kinglet::tools {

// Where the caret is. The two hexadecimal areas are the byte's digits.
enum class HexArea : uint32_t { Address = 0, Characters = 1, HexHigh = 2, HexLow = 3 };

inline bool IsHexArea(HexArea area) {
    return area == HexArea::HexHigh || area == HexArea::HexLow;
}

enum class HexKey { Tab, Left, Right, Up, Down, PageUp, PageDown, Home, End, Insert, Delete };

// Half-open byte range [first, end).
struct HexRange {
    int64_t first = 0;
    int64_t end = 0;
    int64_t size() const { return end - first; }
    bool operator==(const HexRange&) const = default;
};

// A place under the pointer: the byte and the area (digit) there.
struct HexHit {
    int64_t offset = 0;
    HexArea area = HexArea::HexHigh;
};

class HexEditModel {
public:
    static constexpr int kDefaultRowWidth = 8;

    // Takes the bytes over; clears the selection, puts the caret at 0 in the
    // hexadecimal area and forgets the last edit.
    void SetData(std::vector<uint8_t> data);
    // Gives the bytes back and leaves the model empty.
    std::vector<uint8_t> DetachData();
    std::span<const uint8_t> Data() const { return m_data; }
    int64_t Size() const { return static_cast<int64_t>(m_data.size()); }

    void SetRowWidth(int bytesPerRow);
    int RowWidth() const { return m_rowWidth; }
    void SetAddressBase(uint32_t base) { m_addressBase = base; }
    uint32_t AddressBase() const { return m_addressBase; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }

    // Rows the window's height holds; fewer when the data needs fewer (then
    // the last one may be partial).
    void SetWindowRows(int rowsThatFit);
    int VisibleRows() const { return m_visibleRows; }
    bool PartialLastRow() const { return m_partialLastRow; }
    // Rows of the whole data (the last one possibly partial).
    int64_t TotalRows() const;

    int64_t Top() const { return m_top; }
    int64_t Caret() const { return m_caret; }
    HexArea Area() const { return m_area; }
    std::optional<HexRange> Selection() const;

    // Clears the selection, places the caret at `offset` and scrolls it into view.
    void GoTo(int64_t offset);
    // The user's scrolling (bar or wheel): scrolling forward moves the caret
    // forward as far, scrolling back leaves it.
    void ScrollRows(int64_t rows);
    void ScrollToRow(int64_t row);

    void KeyDown(HexKey key, bool shift, bool ctrl);
    // A typed character (Unicode code point); ctrl set for Ctrl+letter.
    void TypeCharacter(char32_t character, bool ctrl);

    void Click(HexHit hit, bool shift);
    void DragTo(HexHit hit);
    void EndDrag() { m_dragging = false; }
    bool Dragging() const { return m_dragging; }

    // The edit menu's rules.
    bool CanUndo() const { return m_undo.has_value() && !m_readOnly; }
    bool CanCopy() const { return Selection().has_value(); }
    bool CanCut() const { return CanCopy() && !m_readOnly; }
    bool CanPaste(bool clipboardHasData) const { return clipboardHasData && !m_readOnly; }
    bool CanSelectAll() const { return m_area != HexArea::Address && !m_data.empty(); }

    std::vector<uint8_t> SelectedBytes() const;
    void DeleteSelection();
    // Writes the bytes over the data from the caret (from the selection's
    // start when there is one), growing it at the end; the caret follows them.
    void Paste(std::span<const uint8_t> bytes);
    void SelectAll();
    // Takes back the last edit (one level).
    void Undo();

private:
    struct Edit {
        int64_t offset;
        std::vector<uint8_t> removed;
        int64_t insertedCount;
        int64_t caret;
        HexArea area;
    };

    void MoveCaret(int64_t caret, HexArea area, bool shift);
    void MoveByKey(HexKey key, bool ctrl, bool shift);
    void ClearSelection();
    void ScrollCaretIntoView();
    int64_t MaxTop() const;
    int64_t RowStart(int64_t offset) const { return offset - offset % m_rowWidth; }
    // Replaces `removeCount` bytes at `offset` by `bytes`, keeping what the
    // change undoes.
    void Replace(int64_t offset, int64_t removeCount, std::span<const uint8_t> bytes);
    void TypeHexDigit(uint8_t digit);
    void TypeByte(uint8_t byte);
    void InsertZeros();
    void DeleteAtCaret(bool before);
    void SelectBetween(int64_t anchorByte, int64_t byte);

    std::vector<uint8_t> m_data;
    int64_t m_top = 0;
    int64_t m_caret = 0;
    HexArea m_area = HexArea::HexHigh;
    int64_t m_selectionStart = -1;
    int64_t m_selectionEnd = -1;
    int64_t m_dragAnchor = -1;
    int m_rowWidth = kDefaultRowWidth;
    int m_windowRows = 0;
    int m_visibleRows = 0;
    bool m_partialLastRow = false;
    bool m_readOnly = false;
    bool m_dragging = false;
    uint32_t m_addressBase = 0;
    std::optional<Edit> m_undo;
    // The byte whose high digit was just typed: its low digit joins that edit.
    int64_t m_openByte = -1;
};

} // namespace kinglet::tools
