// HexEditControl: the hex editor's window. It measures its font, paints the
// model's rows (address, hexadecimal digits, characters), keeps the caret and
// the scroll bars in step with the model and forwards keys, typing and the
// mouse to it. Copy, Cut, Paste and Undo go through the clipboard here, in
// the text form and the "BinaryData" form.
#pragma once

#include "kinglet/tools/hex_edit_model.h"
#include "kinglet/tools/hex_layout.h"

#include <cstdint>
#include <vector>
#include <wx/window.h>

class wxMenu;

namespace kinglet::tools {

class HexEditControl : public wxWindow {
public:
    HexEditControl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // Takes the bytes over; clears the selection and puts the caret at the
    // first byte in the hexadecimal area.
    void SetData(std::vector<uint8_t> data);
    std::vector<uint8_t> DetachData();
    void SetRowWidth(int bytesPerRow);
    void SetAddressBase(uint32_t base);
    void GoTo(int64_t offset);

    const HexEditModel& Model() const { return m_model; }
    HexLayout Layout() const { return HexLayout(m_model, m_metrics); }

    // The edit menu's commands, as the context menu runs them.
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void UndoLastEdit();
    static bool ClipboardHasData();

    // The edit menu with its items enabled by the model's rules.
    wxMenu* CreateEditMenu();

private:
    void MeasureFont();
    void ModelChanged();
    void UpdateScrollBars();
    void UpdateCaret();
    void PaintRows(wxDC& dc);

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnFocus(wxFocusEvent& event);

    HexEditModel m_model;
    HexMetrics m_metrics;
};

} // namespace kinglet::tools
