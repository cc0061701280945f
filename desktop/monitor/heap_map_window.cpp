/*
 * Shows a heap map model in a frame with a heap table, a zoom field, a scrollable picture and the
 * details of one block. The controls keep no heap data: their events change m_model, and the Show
 * methods then copy its state back into the widgets. ShowAnalysis refills the table and goes on to
 * ShowHeap, which updates details, scroll bar and picture; zooming, scrolling and dragging refresh
 * just the parts they touch. The constructor builds the controls before it sizes the model and
 * binds events, since both need the finished widgets.
 */
#include "heap_map_window.h"

#include "kinglet/document/kinglet_doc.h"
#include "kinglet/heap_map/process_list_source.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace kinglet::monitor {

namespace {

namespace hm = kinglet::heap_map;

wxColour ToColour(hm::Rgb rgb) {
    return wxColour(rgb.red, rgb.green, rgb.blue);
}

// The picture control: paints the model's segments, reports the mouse.
class HeapPicture final : public wxWindow {
public:
    HeapPicture(wxWindow* parent, hm::HeapMapModel& model)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(560, 90), wxBORDER_SUNKEN,
                   kHeapPictureName),
          m_model(model) {
        // wxAutoBufferedPaintDC requires this style. It also stops the toolkit from erasing the
        // background, so OnPaint has to fill the whole client area itself before it draws the
        // segments.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &HeapPicture::OnPaint, this);
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        const wxSize size = GetClientSize();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(ToColour(hm::kPictureBackground)));
        dc.DrawRectangle(0, 0, size.x, size.y);
        // The right edge is exclusive: a segment from 10 to 25 is drawn 15 pixels wide, and the
        // next one can start at 25 without overlap. Segments span the full height of the control.
        for (const hm::PaintedSegment& segment : m_model.PaintSegments()) {
            dc.SetBrush(wxBrush(ToColour(segment.colour)));
            dc.DrawRectangle(static_cast<int>(segment.left), 0,
                             static_cast<int>(segment.right - segment.left), size.y);
        }
    }

    hm::HeapMapModel& m_model;
};

class HeapMapWindow final : public wxFrame {
public:
    // The source must not be null, because the model is built from the dereferenced pointer.
    HeapMapWindow(wxWindow* parent, std::unique_ptr<hm::IHeapMapSource> source)
        : wxFrame(parent, wxID_ANY, hm::kHeapMapTitle, wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
          m_source(std::move(source)), m_model(*m_source) {
        BuildControls();
        // The size handler is not bound yet, so the model gets its first client size here; later
        // changes reach it through Resize.
        m_model.Scroll().SetClient(m_picture->GetClientSize().x, m_picture->GetClientSize().y);
        ShowScrollBar();
        BindEvents();
    }

private:
    void BuildControls() {
        auto* panel = new wxPanel(this);
        auto* column = new wxBoxSizer(wxVERTICAL);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        m_analyse = new wxButton(panel, wxID_ANY, "Analyze");
        m_compact = new wxButton(panel, wxID_ANY, "Compact");
        buttons->Add(m_analyse, 0, wxRIGHT, 6);
        buttons->Add(m_compact, 0, wxRIGHT, 18);
        buttons->Add(new wxStaticText(panel, wxID_ANY, "Zoom in:"), 0,
                     wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_zoom = new wxTextCtrl(panel, wxID_ANY, "1", wxDefaultPosition, wxSize(80, -1),
                                wxTE_PROCESS_ENTER);
        buttons->Add(m_zoom, 0, wxALIGN_CENTER_VERTICAL);
        column->Add(buttons, 0, wxALL, 8);

        m_heaps = new wxListCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(560, 110),
                                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
        // Four equal columns share the client width less 4 pixels; a client width of 556 gives
        // (556 - 4) / 4 = 138 pixels for each.
        const int width = (m_heaps->GetClientSize().x - 4) / 4;
        for (int i = 0; i < 4; ++i) {
            m_heaps->AppendColumn(hm::kHeapTableColumns[i], wxLIST_FORMAT_LEFT, width);
        }
        column->Add(m_heaps, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

        m_picture = new HeapPicture(panel, m_model);
        column->Add(m_picture, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
        m_bar = new wxScrollBar(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
        column->Add(m_bar, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

        auto* bottom = new wxBoxSizer(wxHORIZONTAL);
        auto* details = new wxStaticBoxSizer(wxVERTICAL, panel, "Block Infomation");
        auto* grid = new wxFlexGridSizer(2, 6, 8);
        m_baseAddress = new wxStaticText(details->GetStaticBox(), wxID_ANY, "", wxDefaultPosition,
                                         wxSize(140, -1));
        m_blockSize = new wxStaticText(details->GetStaticBox(), wxID_ANY, "", wxDefaultPosition,
                                       wxSize(140, -1));
        grid->Add(new wxStaticText(details->GetStaticBox(), wxID_ANY, "Base Address:"));
        grid->Add(m_baseAddress);
        grid->Add(new wxStaticText(details->GetStaticBox(), wxID_ANY, "Block Size:"));
        grid->Add(m_blockSize);
        details->Add(grid, 0, wxALL, 6);
        bottom->Add(details, 1, wxRIGHT, 12);
        auto* legend = new wxBoxSizer(wxVERTICAL);
        // The index serves both as the BlockCategory value for the colour and as the position in
        // kCategoryNames, so the names must stand in the order of the enum.
        for (int category = 0; category < 3; ++category) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            auto* square =
                new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxSize(14, 14), wxBORDER_SIMPLE);
            square->SetBackgroundColour(
                ToColour(hm::ColourOf({static_cast<hm::BlockCategory>(category), 0})));
            row->Add(square, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
            row->Add(new wxStaticText(panel, wxID_ANY, hm::kCategoryNames[category]), 0,
                     wxALIGN_CENTER_VERTICAL);
            legend->Add(row, 0, wxBOTTOM, 4);
        }
        bottom->Add(legend, 0, wxALIGN_CENTER_VERTICAL);
        column->Add(bottom, 0, wxEXPAND | wxALL, 8);
        panel->SetSizer(column);
        // The panel's sizer sets the size of the frame: it is fitted to the contents and cannot be
        // made smaller than their minimum.
        column->SetSizeHints(this);
    }

    void BindEvents() {
        m_analyse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_model.Analyse();
            ShowAnalysis();
        });
        m_compact->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // A false result leaves the table and picture as they are, without a redraw.
            if (m_model.Compact()) {
                ShowAnalysis();
            }
        });
        // The item data is the heap id stored by ShowAnalysis, so the selection does not depend on
        // the row's position. Selections made while the table is being filled are ignored, as the
        // model already knows them.
        m_heaps->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
            if (!m_filling) {
                m_model.SelectHeap(static_cast<uint32_t>(event.GetData()));
                ShowHeap();
            }
        });
        m_zoom->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ApplyZoom(false); });
        m_zoom->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ApplyZoom(true); });
        m_zoom->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            ApplyZoom(true);
            event.Skip();
        });
        // The toolkit names scroll events as for a vertical bar; on this horizontal one up and top
        // mean left, down and bottom mean right.
        m_bar->Bind(wxEVT_SCROLL_LINEUP,
                    [this](wxScrollEvent&) { Scroll(hm::ScrollRequest::LineLeft); });
        m_bar->Bind(wxEVT_SCROLL_LINEDOWN,
                    [this](wxScrollEvent&) { Scroll(hm::ScrollRequest::LineRight); });
        m_bar->Bind(wxEVT_SCROLL_PAGEUP,
                    [this](wxScrollEvent&) { Scroll(hm::ScrollRequest::PageLeft); });
        m_bar->Bind(wxEVT_SCROLL_PAGEDOWN,
                    [this](wxScrollEvent&) { Scroll(hm::ScrollRequest::PageRight); });
        m_bar->Bind(wxEVT_SCROLL_TOP,
                    [this](wxScrollEvent&) { Scroll(hm::ScrollRequest::LeftEnd); });
        m_bar->Bind(wxEVT_SCROLL_BOTTOM,
                    [this](wxScrollEvent&) { Scroll(hm::ScrollRequest::RightEnd); });
        // Tracking moves the picture while the thumb is held, and the release delivers the final
        // position.
        for (const auto type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE}) {
            m_bar->Bind(type, [this](wxScrollEvent& event) {
                Scroll(hm::ScrollRequest::Thumb, event.GetPosition());
            });
        }
        // The capture keeps motion events coming when the pointer leaves the picture during a
        // drag. It has to be given up again, on button up or when the toolkit reports it lost;
        // both paths lead to EndDrag.
        m_picture->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
            m_picture->CaptureMouse();
            m_model.Scroll().BeginDrag(event.GetX());
        });
        m_picture->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { EndDrag(); });
        m_picture->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
        // The drag is applied first, so that the block under the pointer is looked up in the
        // picture as scrolled by this same movement.
        m_picture->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
            if (m_model.Scroll().DragTo(event.GetX())) {
                ShowScrollBar();
                m_picture->Refresh();
            }
            if (m_model.HoverAt(event.GetX())) {
                ShowDetails();
            }
        });
        m_picture->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            m_model.Scroll().Resize(event.GetSize().x, event.GetSize().y);
            ShowScrollBar();
            m_picture->Refresh();
            event.Skip();
        });
        // The frame sees keys here before the focused control does. Escape closes the window from
        // anywhere in it, Enter only from outside the zoom field, where it must pass on to become
        // the wxEVT_TEXT_ENTER that confirms the zoom.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            const bool inZoom = FindFocus() == m_zoom;
            if (event.GetKeyCode() == WXK_ESCAPE ||
                (!inZoom &&
                 (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER))) {
                Close();
                return;
            }
            event.Skip();
        });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    }

    void ShowAnalysis() {
        SetTitle(wxString::FromUTF8(m_model.Title()));
        // Filling the table and selecting a row in code raise the same selection event as a click.
        // The flag keeps that event from reaching the model, which is why ShowHeap is called
        // explicitly at the end.
        m_filling = true;
        m_heaps->DeleteAllItems();
        for (const hm::HeapTableRow& row : m_model.Rows()) {
            // Inserting at the current count appends, which keeps table rows in the order of
            // Rows(); the index from SelectedRow below relies on that.
            const long item = m_heaps->InsertItem(m_heaps->GetItemCount(), row.heapIdText);
            m_heaps->SetItem(item, 1, row.capacityText);
            m_heaps->SetItem(item, 2, row.freeText);
            m_heaps->SetItem(item, 3, row.freePercentText);
            m_heaps->SetItemData(item, row.heapId);
        }
        if (const auto selected = m_model.SelectedRow()) {
            m_heaps->SetItemState(static_cast<long>(*selected), wxLIST_STATE_SELECTED,
                                  wxLIST_STATE_SELECTED);
        }
        m_filling = false;
        ShowHeap();
    }

    void ShowHeap() {
        ShowDetails();
        ShowScrollBar();
        m_picture->Refresh();
    }

    void ShowDetails() {
        m_baseAddress->SetLabel(m_model.BaseAddressText());
        m_blockSize->SetLabel(m_model.BlockSizeText());
    }

    void ShowScrollBar() {
        const hm::HeapMapScroll& scroll = m_model.Scroll();
        // With a thumb size of 1 the highest position a wxScrollBar reaches is its range minus 1,
        // hence the added 1: a maximum of 100 gives a range of 101 and positions 0 to 100.
        m_bar->SetScrollbar(static_cast<int>(scroll.BarValue()), 1,
                            static_cast<int>(scroll.BarMaximum()) + 1, 10);
    }

    // Valid zooms apply as they are typed; an invalid one is refused when the
    // user confirms it (Enter or leaving the field), and the old zoom stays.
    void ApplyZoom(bool confirmed) {
        const auto zoom = hm::ParseZoom(m_zoom->GetValue().ToStdString());
        if (zoom) {
            // Leaving the field without a change also arrives here, and this comparison spares the
            // redraw.
            if (*zoom != m_model.Scroll().Zoom()) {
                m_model.Scroll().SetZoom(*zoom);
                ShowScrollBar();
                m_picture->Refresh();
            }
            return;
        }
        // The message box takes the focus from the zoom field, whose focus handler calls
        // ApplyZoom(true) again while the bad text is still there. The flag stops that nested call
        // from opening a second box.
        if (confirmed && !m_refusing) {
            m_refusing = true;
            wxMessageBox("Please enter an integer between 1 and 100000.", GetTitle(),
                         wxOK | wxICON_EXCLAMATION, this);
            // ChangeValue sends no wxEVT_TEXT, unlike SetValue, so restoring the old zoom does not
            // run ApplyZoom again.
            m_zoom->ChangeValue(std::to_string(m_model.Scroll().Zoom()));
            m_refusing = false;
        }
    }

    void Scroll(hm::ScrollRequest request, int thumb = 0) {
        m_model.Scroll().Scroll(request, thumb);
        ShowScrollBar(); // also puts the bar back when nothing moved
        m_picture->Refresh();
    }

    void EndDrag() {
        // After a lost capture there is nothing left to release, and wxWidgets does not allow
        // ReleaseMouse without a capture; the model's drag has to end in both cases.
        if (m_picture->HasCapture()) {
            m_picture->ReleaseMouse();
        }
        m_model.Scroll().EndDrag();
    }

    // Declared before m_model, because members are built in this order and the model's initializer
    // dereferences the source; the source is then also destroyed after the model.
    std::unique_ptr<hm::IHeapMapSource> m_source;
    hm::HeapMapModel m_model;
    wxButton* m_analyse = nullptr;
    wxButton* m_compact = nullptr;
    wxTextCtrl* m_zoom = nullptr;
    wxListCtrl* m_heaps = nullptr;
    HeapPicture* m_picture = nullptr;
    wxScrollBar* m_bar = nullptr;
    wxStaticText* m_baseAddress = nullptr;
    wxStaticText* m_blockSize = nullptr;
    bool m_filling = false;
    bool m_refusing = false;
};

} // namespace

// The frame deletes itself through its close handler, so the returned pointer is not the caller's
// to delete and is invalid once the window has closed.
wxWindow* ShowHeapMapWindow(wxWindow* parent, std::unique_ptr<hm::IHeapMapSource> source) {
    auto* window = new HeapMapWindow(parent, std::move(source));
    window->Show();
    return window;
}

wxWindow* OpenHeapMap(wxWindow* parent, shell::CKingletDoc& document, uint32_t processId) {
    // The id only decides whether a window opens; it is not passed on, and the source gets the
    // document and its process kind instead.
    if (processId == 0) {
        return nullptr;
    }
    return ShowHeapMapWindow(
        parent, std::make_unique<heap_map::ProcessListSource>(document, document.ProcessKind()));
}

} // namespace kinglet::monitor
