/*
 * Shows a thread's call stack in a dialog with a frame list, the selected frame's details and a
 * source pane that can be toggled. CallStackModel holds the rows, the selection and the source
 * lookup, CallStackLayout the sizes and the pane state, and the window copies their answers into
 * its controls. Opening has a fixed order: fetch the frames, construct the window, add the frames
 * to the model, then call Fill, which creates the layout. After that, selecting a row updates the
 * model and then the details, while toggling the pane updates the layout and then the size limits.
 */
#include "call_stack_window.h"

#include "address_dialog_parts.h"
#include "folder_browser.h"
#include "kinglet/symbols/call_stack_layout.h"
#include "source_pane.h"
#include "virtual_list_control.h"

#include <array>
#include <memory>
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace kinglet::monitor {

namespace {

// Numbered above wxID_HIGHEST so that they cannot clash with the stock wx ids.
enum { ID_LOCATE_SYMBOL = wxID_HIGHEST + 1, ID_LOCATE_SOURCE };

constexpr int kFrameListHeight = 200;
constexpr int kWindowWidth = 760;
constexpr int kSourcePaneHeight = 300;

// Extra width the model gets besides the measured text. GetMetric returns -1 for a metric the
// platform lacks, so negatives become 0. A scroll bar of 17 and an edge of 2 give 17 + 2 * 2 = 21.
int RowMargin() {
    const int scrollBar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X));
    const int edge = std::max(0, wxSystemSettings::GetMetric(wxSYS_EDGE_X));
    return scrollBar + 2 * edge;
}

// The label keeps the width the sizer gives it, and a long path is shortened in the middle, so its
// start and its file name stay readable.
wxStaticText* HighlightLabel(wxWindow* parent) {
    auto* label = new wxStaticText(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                   wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    label->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    label->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    return label;
}

// A modeless dialog that frees itself when closed. It keeps the symbol engine by reference, so the
// engine must outlive the window.
class CallStackWindow : public wxDialog {
public:
    CallStackWindow(wxWindow* owner, symbols::SymbolEngine& engine,
                    const symbols::SourcePathMappings& mappings,
                    const symbols::CallStackThread& thread)
        : wxDialog(owner, wxID_ANY, ToWx(symbols::CallStackTitle(thread)), wxDefaultPosition,
                   wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_engine(engine) {
        // The controls come first because the model measures its rows through a callback that uses
        // m_frames.
        BuildControls();
        m_model = std::make_unique<symbols::CallStackModel>(
            thread, mappings,
            [this](const std::u16string& row) { return m_frames->GetTextExtent(ToWx(row)).x; },
            RowMargin());
    }

    symbols::CallStackModel& Model() { return *m_model; }

    // Shows the rows and selects the first; the pane starts hidden and the
    // window's size then is the sizing limit.
    void Fill() {
        ShowRows();
        Layout();
        // Measured after Layout, with the source section at full height, because the new layout
        // object works from the full client size and the section's top and bottom.
        const wxSize built = GetClientSize();
        m_layout = std::make_unique<symbols::CallStackLayout>(
            symbols::WindowRect{0, 0, built.x, built.y}, m_sourceSection->GetPosition().y,
            m_sourceSection->GetRect().GetBottom());
        const symbols::WindowRect hidden = m_layout->Limit();
        ApplySizeRules(hidden);
        m_toggle->SetLabel(m_layout->ToggleLabel());
        ShowSelection();
    }

private:
    void BuildControls() {
        auto* top = new wxBoxSizer(wxVERTICAL);
        m_frames = new wxListCtrl(this, wxID_ANY, wxDefaultPosition,
                                  wxSize(kWindowWidth, kFrameListHeight),
                                  wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
        m_frames->SetName("callStackFrames");
        m_frames->AppendColumn("");
        top->Add(m_frames, 0, wxEXPAND | wxALL, 6);

        auto* middle = new wxBoxSizer(wxHORIZONTAL);
        auto* params = new wxStaticBoxSizer(wxVERTICAL, this, "Parameters");
        // Six label and value pairs make 12 cells, which fill the 3 rows of 4 columns exactly.
        auto* grid = new wxFlexGridSizer(3, 4, 4, 12);
        // The order is shared with m_values and ShowSelection: 0 to 3 are the parameters, 4 the
        // frame pointer and 5 the current process.
        const wxString names[] = {
            "Param 1:", "Param 2:", "Param 3:", "Param 4:", "Frame Ptr:", "Cur Proc:"};
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            grid->Add(new wxStaticText(params->GetStaticBox(), wxID_ANY, names[i]));
            m_values[i] = new wxStaticText(params->GetStaticBox(), wxID_ANY, "00000000");
            grid->Add(m_values[i]);
        }
        params->Add(grid, 0, wxALL, 4);
        middle->Add(params, 1, wxEXPAND | wxRIGHT, 6);
        auto* buttons = new wxBoxSizer(wxVERTICAL);
        // The button is fitted to this text; Fill replaces it with the label that matches the
        // layout's state.
        m_toggle = new wxButton(this, wxID_ANY, "Hide Source <<");
        m_toggle->SetName("sourceToggle");
        auto* copy = SmallIconButton(this, wxART_COPY, "Copy source path to clipboard");
        buttons->Add(m_toggle, 0, wxEXPAND | wxBOTTOM, 4);
        buttons->Add(copy, 0, wxALIGN_RIGHT);
        middle->Add(buttons, 0, wxALIGN_BOTTOM);
        top->Add(middle, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

        m_sourceSection = new wxPanel(this);
        auto* section = new wxBoxSizer(wxVERTICAL);
        m_sourcePath = HighlightLabel(m_sourceSection);
        m_location = HighlightLabel(m_sourceSection);
        m_pane = CreateSourcePane(m_sourceSection, GetFont(), wxSize(-1, kSourcePaneHeight));
        m_pane->SetName("sourcePane");
        m_sourcePath->SetName("sourcePathLabel");
        m_location->SetName("locationLabel");
        section->Add(m_sourcePath, 0, wxEXPAND | wxBOTTOM, 2);
        section->Add(m_location, 0, wxEXPAND | wxBOTTOM, 2);
        section->Add(m_pane, 1, wxEXPAND);
        m_sourceSection->SetSizer(section);
        top->Add(m_sourceSection, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
        SetSizerAndFit(top);
        // Built with the pane at its full height; hiding it may squeeze the
        // section to nothing.
        m_sourceSection->SetMinSize(wxSize(-1, 0));

        m_frames->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
            m_model->Select(std::size_t(event.GetIndex()));
            ShowSelection();
        });
        m_frames->Bind(wxEVT_CONTEXT_MENU, &CallStackWindow::OnFrameMenu, this);
        m_toggle->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TogglePane(); });
        copy->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopySourcePath(); });
        Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { LocateSymbol(); }, ID_LOCATE_SYMBOL);
        Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { LocateSource(); }, ID_LOCATE_SOURCE);
        // By default wx only hides a dialog on closing. This one is created with new and not shown
        // modally, so it has to destroy itself.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
    }

    void ShowRows() {
        m_frames->DeleteAllItems();
        const auto& rows = m_model->Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            m_frames->InsertItem(long(i), ToWx(rows[i]));
        }
        // The model supplies the width, from the row measuring callback and the margin given to it
        // in the constructor.
        m_frames->SetColumnWidth(0, m_model->HorizontalExtent());
        if (auto selected = m_model->Selection()) {
            m_frames->SetItemState(long(*selected), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
    }

    void ShowSelection() {
        // While Fill puts in the rows, selecting one can already lead here through the list's
        // event, before m_layout exists. The pane then counts as hidden.
        const auto view = m_model->ShowSelection(m_layout && m_layout->PaneShown());
        const symbols::CallStackDetails& d = view.details;
        // At most four parameters fit here, as the next two values belong to the frame pointer and
        // the current process.
        for (std::size_t i = 0; i < d.params.size(); ++i) {
            m_values[i]->SetLabel(wxString::FromUTF8(d.params[i]));
        }
        m_values[4]->SetLabel(wxString::FromUTF8(d.framePointer));
        m_values[5]->SetLabel(wxString::FromUTF8(d.currentProcess));
        m_sourcePath->SetLabel(wxString::FromUTF8(d.sourcePath));
        m_location->SetLabel(wxString::FromUTF8(d.location));
        // Source is loaded only for a visible pane and a frame with line information; otherwise
        // the pane keeps what it had.
        if (m_layout && m_layout->PaneShown() && m_model->SelectedEntry() &&
            m_model->SelectedEntry()->symbols.hasLine) {
            if (view.source.found) {
                m_pane->SetFocus();
            }
            ShowSourceInPane(*m_pane, view.source, m_model->Pane());
        }
    }

    // The window takes the rectangle, then may be resized only within the
    // rules: the width held, the height held or only allowed to grow.
    void ApplySizeRules(const symbols::WindowRect& rect) {
        const symbols::WindowRect& limit = m_layout->Limit();
        // The old limits are lifted first, or they would clamp the new size when the window grows
        // or shrinks past them.
        SetMinClientSize(wxDefaultSize);
        SetMaxClientSize(wxDefaultSize);
        // The layout works in client sizes, while SetSize expects the whole window with its frame.
        SetSize(ClientToWindowSize(wxSize(rect.width, rect.height)));
        SetMinClientSize(wxSize(limit.width, limit.height));
        // Equal minimum and maximum widths hold the width. A maximum height of -1 means no limit,
        // so the window can grow taller only while the pane is shown.
        SetMaxClientSize(wxSize(limit.width, m_layout->PaneShown() ? -1 : limit.height));
    }

    void TogglePane() {
        const wxSize now = GetClientSize();
        // Read before the call to Toggle, which flips PaneShown.
        const bool hiding = m_layout->PaneShown();
        if (hiding) {
            // The focus moves to the list while the pane is still visible, so that it does not
            // stay in a control about to be hidden.
            m_frames->SetFocus();
        }
        const symbols::WindowRect next = m_layout->Toggle({0, 0, now.x, now.y});
        m_sourceSection->Show(m_layout->PaneShown());
        ApplySizeRules(next);
        Layout();
        m_toggle->SetLabel(m_layout->ToggleLabel());
        if (m_layout->PaneShown()) {
            // Selections made while the pane was hidden loaded no source, so the current frame's
            // source is loaded now.
            ShowSelection();
        }
    }

    void CopySourcePath() {
        m_frames->SetFocus();
        // The label holds the whole path even when it is drawn shortened. With no path the
        // clipboard keeps its contents.
        if (!m_sourcePath->GetLabel().empty()) {
            CopyToClipboard(m_sourcePath->GetLabel());
        }
    }

    void OnFrameMenu(wxContextMenuEvent&) {
        wxMenu menu;
        menu.Append(ID_LOCATE_SYMBOL, "&Locate Symbol");
        menu.Append(ID_LOCATE_SOURCE, "Locate &Source");
        // Null when no frame is selected, which disables both commands.
        const auto* entry = m_model->SelectedEntry();
        menu.Enable(ID_LOCATE_SYMBOL, entry != nullptr);
        menu.Enable(ID_LOCATE_SOURCE, entry && entry->symbols.hasLine);
        PopupMenu(&menu);
    }

    void LocateSymbol() {
        // The callback lets the folder chooser test a candidate folder against the selected
        // frame's image. Cancelling, or a folder the model cannot use, leaves the rows as they
        // are.
        const auto folder = ChooseFolder(
            this, "Please choose the symbol path", [this](const std::string& candidate) {
                return m_model->FolderHoldsSelectedImage(m_engine, candidate);
            });
        if (folder && m_model->LocateSymbol(m_engine, *folder)) {
            const auto selected = m_model->Selection();
            // The texts are replaced in place and not reinserted, so the list keeps its items. The
            // column width follows, since the new texts may be longer.
            for (std::size_t i = 0; i < m_model->Rows().size(); ++i) {
                m_frames->SetItemText(long(i), ToWx(m_model->Rows()[i]));
            }
            m_frames->SetColumnWidth(0, m_model->HorizontalExtent());
            if (selected) {
                m_frames->SetItemState(long(*selected), wxLIST_STATE_SELECTED,
                                       wxLIST_STATE_SELECTED);
            }
        }
    }

    void LocateSource() {
        const auto* entry = m_model->SelectedEntry();
        if (!entry || !entry->symbols.hasLine) {
            return;
        }
        wxFileDialog dialog(this, "Specify a source file", "",
                            wxString::FromUTF8(entry->symbols.sourceFile),
                            "Source Files (*.c; *.cpp; *.cxx)|*.c;*.cpp;*.cxx|All Files (*.*)|*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        // With the pane hidden nothing is redrawn now; the model keeps the file and is asked again
        // when the pane is next shown.
        m_model->SetSelectedSourceFile(dialog.GetPath().utf8_string());
        if (m_layout->PaneShown()) {
            // Shown again: the pane's hidden state first, then shown with the
            // remembered rectangle and the new file.
            const wxSize now = GetClientSize();
            // This changes only the layout's state, not the window, so that TogglePane then takes
            // its showing path and loads the source again.
            m_layout->Toggle({0, 0, now.x, now.y});
            TogglePane();
        }
    }

    symbols::SymbolEngine& m_engine;
    std::unique_ptr<symbols::CallStackModel> m_model;
    // Null until Fill creates it, so code that can run earlier has to check it.
    std::unique_ptr<symbols::CallStackLayout> m_layout;
    wxListCtrl* m_frames = nullptr;
    std::array<wxStaticText*, 6> m_values{};
    wxButton* m_toggle = nullptr;
    wxPanel* m_sourceSection = nullptr;
    wxStaticText* m_sourcePath = nullptr;
    wxStaticText* m_location = nullptr;
    wxStyledTextCtrl* m_pane = nullptr;
};

} // namespace

// Returns null, without creating a window, when the device reports no frames. Otherwise the window
// is already shown and deletes itself on closing, so the caller must not delete it or use the
// pointer after that.
wxWindow* OpenCallStackWindow(wxWindow* owner, symbols::SymbolEngine& engine,
                              const symbols::SourcePathMappings& mappings,
                              const symbols::CallStackDevice& device,
                              const symbols::CallStackThread& thread) {
    const auto frames = device.callStack(thread.thread, symbols::kMaxCallStackFrames);
    if (frames.empty()) {
        return nullptr;
    }
    auto* window = new CallStackWindow(owner, engine, mappings, thread);
    // The frames must be in the model before Fill, which builds the rows and shows the selected
    // frame from them.
    window->Model().AddFrames(engine, device.moduleAt, frames);
    window->Fill();
    window->Show();
    return window;
}

} // namespace kinglet::monitor
