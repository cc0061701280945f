/*
 * Shows and edits bytes in a scrolling window, with the content, selection and scroll position
 * held in m_model. Event handlers translate keys, mouse and scroll bar input into calls on the
 * model and then call ModelChanged, which brings the scroll bars, the caret and the picture back
 * in line with it. Positions on screen come from a HexLayout built afresh from the model and the
 * font metrics at each use. The vertical position belongs to the model, but the horizontal one
 * exists only in the scroll bar, so code that converts an x coordinate has to apply it.
 */
#include "hex_edit_control.h"

#include "kinglet/tools/hex_clipboard.h"
#include "kinglet/tools/hex_rows.h"

#include <memory>
#include <wx/caret.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>

namespace kinglet::tools {

namespace {

// The stock wxWidgets ids; the constructor binds each to its command, which is how a choice in the
// menu from CreateEditMenu takes effect.
enum EditMenuId {
    kUndoId = wxID_UNDO,
    kCutId = wxID_CUT,
    kCopyId = wxID_COPY,
    kPasteId = wxID_PASTE,
    kDeleteId = wxID_DELETE,
    kSelectAllId = wxID_SELECTALL
};

// Copying, testing and pasting must all build the format from this one name, or the binary form
// would not be found again.
wxDataFormat BinaryFormat() {
    return wxDataFormat(wxString(kBinaryClipboardFormat.data()));
}

// An empty result tells OnKeyDown to let the key go on and arrive as a character event.
std::optional<HexKey> HexKeyOf(int keyCode) {
    switch (keyCode) {
    case WXK_TAB:
        return HexKey::Tab;
    case WXK_LEFT:
        return HexKey::Left;
    case WXK_RIGHT:
        return HexKey::Right;
    case WXK_UP:
        return HexKey::Up;
    case WXK_DOWN:
        return HexKey::Down;
    case WXK_PAGEUP:
        return HexKey::PageUp;
    case WXK_PAGEDOWN:
        return HexKey::PageDown;
    case WXK_HOME:
        return HexKey::Home;
    case WXK_END:
        return HexKey::End;
    case WXK_INSERT:
        return HexKey::Insert;
    case WXK_DELETE:
        return HexKey::Delete;
    default:
        return std::nullopt;
    }
}

} // namespace

// wxWANTS_CHARS brings Tab and the arrow keys to this window; without it a surrounding dialog
// would use them to move between controls.
HexEditControl::HexEditControl(wxWindow* parent, wxWindowID id, const wxPoint& position,
                               const wxSize& size)
    : wxWindow(parent, id, position, size,
               wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxBORDER_SUNKEN) {
    // wxAutoBufferedPaintDC in OnPaint requires this style. It also stops the background from
    // being erased separately before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE).FaceName("Courier New"));
    // The font must be set before it is measured, and measured before the caret is created from
    // the metrics.
    MeasureFont();
    SetCaret(new wxCaret(this, m_metrics.charWidth, m_metrics.lineHeight));
    m_model.SetRowWidth(HexEditModel::kDefaultRowWidth);
    Bind(wxEVT_PAINT, &HexEditControl::OnPaint, this);
    Bind(wxEVT_SIZE, &HexEditControl::OnSize, this);
    Bind(wxEVT_KEY_DOWN, &HexEditControl::OnKeyDown, this);
    Bind(wxEVT_CHAR, &HexEditControl::OnChar, this);
    Bind(wxEVT_LEFT_DOWN, &HexEditControl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &HexEditControl::OnLeftUp, this);
    Bind(wxEVT_MOTION, &HexEditControl::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &HexEditControl::OnWheel, this);
    Bind(wxEVT_CONTEXT_MENU, &HexEditControl::OnContextMenu, this);
    Bind(wxEVT_SCROLLWIN_TOP, &HexEditControl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &HexEditControl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &HexEditControl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &HexEditControl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &HexEditControl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &HexEditControl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &HexEditControl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &HexEditControl::OnScroll, this);
    Bind(wxEVT_SET_FOCUS, &HexEditControl::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &HexEditControl::OnFocus, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { UndoLastEdit(); }, kUndoId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CutToClipboard(); }, kCutId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CopyToClipboard(); }, kCopyId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { PasteFromClipboard(); }, kPasteId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_model.DeleteSelection(), ModelChanged(); },
        kDeleteId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_model.SelectAll(), ModelChanged(); }, kSelectAllId);
}

// Takes the width of "0" as the width of every cell, which holds only for a fixed-pitch font. Both
// metrics are kept at 1 or more, so a cell never has zero size.
void HexEditControl::MeasureFont() {
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const wxSize digit = dc.GetTextExtent("0");
    m_metrics.charWidth = std::max(1, digit.GetWidth());
    m_metrics.lineHeight = std::max(1, dc.GetCharHeight());
}

void HexEditControl::SetData(std::vector<uint8_t> data) {
    m_model.SetData(std::move(data));
    ModelChanged();
}

std::vector<uint8_t> HexEditControl::DetachData() {
    std::vector<uint8_t> data = m_model.DetachData();
    ModelChanged();
    return data;
}

void HexEditControl::SetRowWidth(int bytesPerRow) {
    m_model.SetRowWidth(bytesPerRow);
    ModelChanged();
}

void HexEditControl::SetAddressBase(uint32_t base) {
    m_model.SetAddressBase(base);
    Refresh();
}

void HexEditControl::GoTo(int64_t offset) {
    m_model.GoTo(offset);
    ModelChanged();
}

// The order matters: the number of rows that fit is the page size UpdateScrollBars uses, and the
// caret is placed with the horizontal scroll position that the scroll bars have just been given.
void HexEditControl::ModelChanged() {
    m_model.SetWindowRows(Layout().RowsThatFit(GetClientSize().GetHeight()));
    UpdateScrollBars();
    UpdateCaret();
    Refresh();
}

// The vertical bar counts rows and the horizontal one pixels. Top() is a byte offset, so with 16
// bytes per row a Top() of 64 puts the thumb at row 4. With 100 rows and 20 visible the range is
// 100 and the thumb 20; with 20 rows or fewer the range becomes 0.
void HexEditControl::UpdateScrollBars() {
    const int rows = static_cast<int>(m_model.TotalRows());
    const int page = std::max(1, m_model.VisibleRows());
    // The bar is disabled when the whole range fits.
    SetScrollbar(wxVERTICAL, static_cast<int>(m_model.Top() / m_model.RowWidth()), page,
                 rows > page ? rows : 0);
    const int width = Layout().ContentWidth();
    const int client = GetClientSize().GetWidth();
    SetScrollbar(wxHORIZONTAL, GetScrollPos(wxHORIZONTAL), client, width > client ? width : 0);
}

// The caret appears only when the layout gives it a place, the window has the focus, nothing is
// selected and there are bytes. The layout's x ignores horizontal scrolling, so the scroll
// position is subtracted; y already counts from the top visible row.
void HexEditControl::UpdateCaret() {
    wxCaret* caret = GetCaret();
    if (caret == nullptr) {
        return;
    }
    const auto rect = Layout().CaretRect();
    const bool show = rect && HasFocus() && !m_model.Selection() && m_model.Size() > 0;
    if (show) {
        caret->SetSize(rect->width, rect->height);
        caret->Move(rect->x - GetScrollPos(wxHORIZONTAL), rect->y);
    }
    caret->Show(show);
}

// Draws from the model's top row down and stops at the first row that starts past the data. The
// selection is half-open: with first 4 and end 8, bytes 4 to 7 are highlighted, and only in the
// area the model is in, hexadecimal or characters.
void HexEditControl::PaintRows(wxDC& dc) {
    const HexLayout layout = Layout();
    const int shift = -GetScrollPos(wxHORIZONTAL);
    const auto selection = m_model.Selection();
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour highText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    const wxColour highBack = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const bool hexSelected = IsHexArea(m_model.Area());
    const bool charactersSelected = m_model.Area() == HexArea::Characters;
    const int cw = m_metrics.charWidth;
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    for (int row = 0; row < m_model.VisibleRows(); ++row) {
        const int64_t offset = m_model.Top() + int64_t{row} * m_model.RowWidth();
        if (offset >= m_model.Size()) {
            break;
        }
        const HexRowText texts = FormatHexRow(m_model.Data(), static_cast<size_t>(offset),
                                              m_model.RowWidth(), m_model.AddressBase());
        const int y = row * m_metrics.lineHeight;
        dc.SetTextForeground(text);
        dc.SetTextBackground(back);
        dc.DrawText(wxString::FromAscii(texts.address.c_str()), shift, y);
        // The count of characters sets the number of bytes drawn, so a short last row ends early.
        // Each byte takes three places in the hex text, two digits and a gap: byte 5 is substr(15,
        // 2), drawn 15 character widths right of the hex column. Drawing byte by byte keeps the
        // cells on the grid that the mouse and caret positions use.
        for (size_t i = 0; i < texts.characters.size(); ++i) {
            const int64_t byte = offset + static_cast<int64_t>(i);
            const bool selected = selection && byte >= selection->first && byte < selection->end;
            dc.SetTextForeground(selected && hexSelected ? highText : text);
            dc.SetTextBackground(selected && hexSelected ? highBack : back);
            dc.DrawText(wxString::FromAscii(texts.hex.substr(3 * i, 2).c_str()),
                        shift + layout.HexColumnX() + static_cast<int>(3 * i) * cw, y);
            dc.SetTextForeground(selected && charactersSelected ? highText : text);
            dc.SetTextBackground(selected && charactersSelected ? highBack : back);
            dc.DrawText(wxString(texts.characters[i]),
                        shift + layout.CharacterColumnX() + static_cast<int>(i) * cw, y);
        }
    }
}

void HexEditControl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(GetFont());
    PaintRows(dc);
}

void HexEditControl::OnSize(wxSizeEvent& event) {
    event.Skip();
    ModelChanged();
}

void HexEditControl::OnKeyDown(wxKeyEvent& event) {
    const auto key = HexKeyOf(event.GetKeyCode());
    if (!key) {
        event.Skip(); // becomes a character
        return;
    }
    // The event is not skipped here, so a handled key produces no character event and is not also
    // typed.
    m_model.KeyDown(*key, event.ShiftDown(), event.ControlDown());
    ModelChanged();
}

void HexEditControl::OnChar(wxKeyEvent& event) {
    const wxChar32 character = event.GetUnicodeKey();
    if (event.ControlDown()) {
        // Ctrl+letter arrives as its control code (Ctrl+C is 3).
        const int code = event.GetKeyCode();
        // The codes are the letters' places in the alphabet: V is 22, X is 24 and Z is 26. The
        // plain letters are accepted too, and any other Ctrl combination ends here without being
        // typed.
        if (code == 3 || code == 'C' || code == 'c') {
            CopyToClipboard();
        } else if (code == 22 || code == 'V' || code == 'v') {
            PasteFromClipboard();
        } else if (code == 26 || code == 'Z' || code == 'z') {
            UndoLastEdit();
        } else if (code == 24 || code == 'X' || code == 'x') {
            CutToClipboard();
        }
        return;
    }
    if (character == WXK_NONE || character == WXK_ESCAPE) {
        event.Skip(); // Escape stays the dialog's
        return;
    }
    m_model.TypeCharacter(static_cast<char32_t>(character), false);
    ModelChanged();
}

void HexEditControl::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    // The layout works in unscrolled x coordinates: with the view scrolled by 40 pixels, a click
    // at x 100 is tested at 140.
    const HexHit hit = Layout().HitTest(event.GetX() + GetScrollPos(wxHORIZONTAL), event.GetY());
    m_model.Click(hit, event.ShiftDown());
    // With the mouse captured, motion and the button's release still arrive when the pointer
    // leaves the window. OnLeftUp checks HasCapture because not every click starts a drag, and
    // releasing a mouse that is not captured is an error in wxWidgets.
    if (m_model.Dragging()) {
        CaptureMouse();
    }
    ModelChanged();
}

void HexEditControl::OnLeftUp(wxMouseEvent&) {
    m_model.EndDrag();
    if (HasCapture()) {
        ReleaseMouse();
    }
}

void HexEditControl::OnMotion(wxMouseEvent& event) {
    if (!m_model.Dragging() || !event.LeftIsDown()) {
        return;
    }
    // Above or below the window the view follows a row at a time.
    int y = event.GetY();
    // Besides scrolling, y is pulled back to the window's edge. The layout for the hit test below
    // is built after the scroll, so the selection extends to the row now at that edge.
    if (y < 0) {
        m_model.ScrollRows(-1);
        y = 0;
    } else if (y >= GetClientSize().GetHeight()) {
        m_model.ScrollRows(1);
        y = GetClientSize().GetHeight() - 1;
    }
    m_model.DragTo(Layout().HitTest(event.GetX() + GetScrollPos(wxHORIZONTAL), y));
    ModelChanged();
}

void HexEditControl::OnWheel(wxMouseEvent& event) {
    // Three rows per wheel notch, and the sign turns round because turning the wheel up gives a
    // positive rotation. A rotation of 240 with a delta of 120 gives -6, six rows up. The lower
    // bound of 1 prevents a division by zero.
    const int rows = -event.GetWheelRotation() / std::max(1, event.GetWheelDelta()) * 3;
    m_model.ScrollRows(rows);
    ModelChanged();
}

void HexEditControl::OnScroll(wxScrollWinEvent& event) {
    if (event.GetOrientation() == wxHORIZONTAL) {
        // The scroll bar holds the only copy of this position, so the model is not involved; the
        // caret still has to move along with the text.
        SetScrollPos(wxHORIZONTAL, event.GetPosition());
        UpdateCaret();
        Refresh();
        return;
    }
    const int64_t topRow = m_model.Top() / m_model.RowWidth();
    const int page = std::max(1, m_model.VisibleRows());
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_LINEUP) {
        m_model.ScrollRows(-1);
    } else if (type == wxEVT_SCROLLWIN_LINEDOWN) {
        m_model.ScrollRows(1);
    } else if (type == wxEVT_SCROLLWIN_PAGEUP) {
        m_model.ScrollRows(-page);
    } else if (type == wxEVT_SCROLLWIN_PAGEDOWN) {
        m_model.ScrollRows(page);
    } else if (type == wxEVT_SCROLLWIN_TOP) {
        m_model.ScrollToRow(0);
    } else if (type == wxEVT_SCROLLWIN_BOTTOM) {
        m_model.ScrollToRow(m_model.TotalRows());
    } else {
        // Thumb events carry a row number, turned here into a distance: with row 10 on top and the
        // thumb at 25, the view moves by 15 rows.
        m_model.ScrollRows(event.GetPosition() - topRow);
    }
    ModelChanged();
}

void HexEditControl::OnFocus(wxFocusEvent& event) {
    event.Skip();
    UpdateCaret();
}

// The caller owns the menu. The enabled states are a snapshot taken now, so a menu has to be
// created anew each time it is shown.
wxMenu* HexEditControl::CreateEditMenu() {
    auto* menu = new wxMenu;
    menu->Append(kUndoId, "&Undo");
    menu->AppendSeparator();
    menu->Append(kCutId, "Cu&t");
    menu->Append(kCopyId, "&Copy");
    menu->Append(kPasteId, "&Paste");
    menu->Append(kDeleteId, "&Delete");
    menu->AppendSeparator();
    menu->Append(kSelectAllId, "Select &All");
    menu->Enable(kUndoId, m_model.CanUndo());
    menu->Enable(kCutId, m_model.CanCut());
    menu->Enable(kCopyId, m_model.CanCopy());
    menu->Enable(kPasteId, m_model.CanPaste(ClipboardHasData()));
    menu->Enable(kDeleteId, m_model.CanCut());
    menu->Enable(kSelectAllId, m_model.CanSelectAll());
    return menu;
}

void HexEditControl::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint at = ScreenToClient(event.GetPosition());
    if (event.GetPosition() == wxDefaultPosition) {
        at = wxPoint(5, 5); // from the keyboard
    }
    std::unique_ptr<wxMenu> menu(CreateEditMenu());
    // PopupMenu returns only once the menu is dismissed, so the menu may be freed at the end of
    // this function.
    PopupMenu(menu.get(), at);
}

// The answer is also false when the clipboard cannot be opened, for example while another program
// holds it; the Paste item is then disabled.
bool HexEditControl::ClipboardHasData() {
    wxClipboardLocker locker;
    if (!locker) {
        return false;
    }
    return wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
           wxTheClipboard->IsSupported(wxDF_TEXT) || wxTheClipboard->IsSupported(BinaryFormat());
}

// Offers the same bytes in two forms: the binary one, marked as preferred, and text written
// according to the current area. An empty selection leaves the clipboard as it was.
void HexEditControl::CopyToClipboard() {
    const std::vector<uint8_t> bytes = m_model.SelectedBytes();
    if (bytes.empty()) {
        return;
    }
    wxClipboardLocker locker;
    if (!locker) {
        return;
    }
    auto* both = new wxDataObjectComposite;
    auto* binary = new wxCustomDataObject(BinaryFormat());
    binary->SetData(bytes.size(), bytes.data());
    both->Add(binary, true);
    both->Add(new wxTextDataObject(wxString::FromUTF8(ClipboardTextOf(bytes, m_model.Area()))));
    // The clipboard takes ownership of the composite, which in turn owns both of its parts, so
    // nothing is deleted here. Flush asks the system to keep the data after the program ends.
    wxTheClipboard->SetData(both);
    wxTheClipboard->Flush();
}

void HexEditControl::CutToClipboard() {
    if (!m_model.CanCut()) {
        return;
    }
    // Copying comes first because it reads the selection that the next call deletes.
    CopyToClipboard();
    m_model.DeleteSelection();
    ModelChanged();
}

void HexEditControl::PasteFromClipboard() {
    // Passing true leaves only the model's own conditions to be tested; what the clipboard holds
    // is found out below.
    if (!m_model.CanPaste(true)) {
        return;
    }
    // Stays empty when neither form can be read, and the model is then left alone. The inner block
    // closes the clipboard before the model changes.
    std::optional<std::vector<uint8_t>> bytes;
    {
        wxClipboardLocker locker;
        if (!locker) {
            return;
        }
        wxCustomDataObject binary(BinaryFormat());
        // The binary form is tried first because it needs no parsing; text is read according to
        // the area the model is in.
        if (wxTheClipboard->IsSupported(BinaryFormat()) && wxTheClipboard->GetData(binary)) {
            const auto* data = static_cast<const uint8_t*>(binary.GetData());
            bytes.emplace(data, data + binary.GetSize());
        } else {
            wxTextDataObject text;
            if (wxTheClipboard->GetData(text)) {
                bytes = BytesOfClipboardText(text.GetText().utf8_string(), m_model.Area());
            }
        }
    }
    if (bytes) {
        m_model.Paste(*bytes);
        ModelChanged();
    }
}

void HexEditControl::UndoLastEdit() {
    m_model.Undo();
    ModelChanged();
}

} // namespace kinglet::tools
