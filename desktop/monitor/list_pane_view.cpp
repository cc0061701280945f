/*
 * Connects a virtual list control to whichever list kind the pane currently shows. The control
 * pulls texts and colours through two callbacks, while its events go to the kind, to the kind's
 * actions, or to both. Menu choices and command events meet in RunCommand, which names the list as
 * action owner, runs the command and refreshes the panes if needed. Kind, document and actions are
 * looked up at the moment of use, and a null one turns the step into nothing.
 */
#include "list_pane_view.h"

#include "command_catalogue.h"
#include "context_menu.h"
#include "kinglet/document/kinglet_doc.h"
#include "kinglet/lists/actions/kind_actions.h"
#include "kinglet/lists/list_kind.h"
#include "list_rows_window.h"
#include "monitor_document.h"

namespace kinglet::monitor {

MonitorDocument* ListPaneView::HostDocument() const {
    return wxDynamicCast(GetDocument(), MonitorDocument);
}

shell::CKingletDoc* ListPaneView::Document() const {
    MonitorDocument* host = HostDocument();
    return host ? host->Core() : nullptr;
}

void ListPaneView::CreateList(wxWindow* parent) {
    m_list = std::make_unique<VirtualListControl>(parent);
    // The callbacks ask for Kind() on each request instead of keeping a pointer, so the list
    // follows a change of kind. Without a kind, cells are empty and rows have no colour of their
    // own.
    m_list->SetCellTextSource([this](int row, int position) {
        lists::CListKind* kind = Kind();
        return kind ? std::u16string(kind->GetCellText(row, position)) : std::u16string();
    });
    m_list->SetRowColourSource([this](int row) -> std::optional<RowColour> {
        lists::CListKind* kind = Kind();
        return kind ? kind->RowHighlight(row) : std::nullopt;
    });
    BindListEvents();
}

void ListPaneView::BindListEvents() {
    wxWindow* window = m_list->Window();
    window->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) {
        if (auto* kind = Kind()) {
            kind->OnColumnClick(event.GetColumn());
        }
    });
    window->Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& event) {
        event.Skip();
        // The new width is known once the drag has ended.
        CallAfter([this] {
            if (auto* kind = Kind()) {
                kind->OnHeaderEndTrack();
            }
        });
    });
    window->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK,
                 [this](wxListEvent& event) { OnRightClick(static_cast<int>(event.GetIndex())); });
    window->Bind(wxEVT_LIST_ITEM_SELECTED,
                 [this](wxListEvent& event) { OnSelectionChanged(event); });
    // The kind is told -1 for a deselection before the derived pane's hook runs; a selection goes
    // to the hook alone.
    window->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) {
        if (auto* kind = Kind()) {
            kind->OnItemChanged(-1);
        }
        OnSelectionChanged(event);
    });
    window->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) { OnKeyDown(event); });
    window->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (auto* kind = Kind()) {
            kind->FitLastColumn();
        }
    });
    window->Bind(wxEVT_MENU, &ListPaneView::OnCommand, this);
    BindRowsEvents();
}

void ListPaneView::BindRowsEvents() {
    // A double click anywhere in the list (the window kind acts also below
    // the rows); Enter comes as a key. Bound to the view, so that the events
    // stop when the view goes before its list.
    wxWindow* rows = ListRowsWindow(*m_list->Window());
    rows->Bind(wxEVT_LEFT_DCLICK, &ListPaneView::OnRowsDoubleClick, this);
    rows->Bind(wxEVT_KEY_UP, &ListPaneView::OnRowsKeyUp, this);
}

void ListPaneView::OnRowsDoubleClick(wxMouseEvent& event) {
    int flags = 0;
    // A double click below the last row gives wxNOT_FOUND, which is -1; it is passed on, so
    // OnDoubleClick must accept a negative row.
    const long row = m_list->Window()->HitTest(event.GetPosition(), flags);
    if (auto* actions = Actions()) {
        if (MonitorDocument* host = HostDocument()) {
            host->SetActionOwner(m_list->Window());
        }
        actions->OnDoubleClick(static_cast<int>(row));
    }
}

void ListPaneView::OnRowsKeyUp(wxKeyEvent& event) {
    if (auto* kind = Kind()) {
        kind->OnKeyUp(static_cast<unsigned>(event.GetKeyCode()), 1, 0);
    }
    event.Skip();
}

// Null unless there are both a document and a kind, so callers need just one check.
lists::actions::CKindActions* ListPaneView::Actions() const {
    shell::CKingletDoc* doc = Document();
    lists::CListKind* kind = Kind();
    return doc && kind ? doc->ActionsFor(*kind) : nullptr;
}

void ListPaneView::OnRightClick(int row) {
    lists::actions::CKindActions* actions = Actions();
    if (actions == nullptr || row < 0) {
        return;
    }
    // The menu acts on the row under the pointer.
    if (m_list->SelectedRow() != row) {
        m_list->SetRowSelected(row, true);
        m_list->SetRowFocused(row, true);
    }
    // An empty result means that no command was chosen, and nothing runs.
    if (const auto chosen = TrackContextMenu(*m_list->Window(), *actions, row)) {
        RunCommand(*chosen);
    }
}

void ListPaneView::RunCommand(int id) {
    lists::actions::CKindActions* actions = Actions();
    MonitorDocument* host = HostDocument();
    if (actions == nullptr || host == nullptr) {
        return;
    }
    // The owner is set before the action runs, as in the double click and key handlers, because
    // the two lists share one document.
    host->SetActionOwner(m_list->Window());
    if (actions->OnCommand(id) != 0) {
        host->UpdateAllViews(shell::UpdateSender::Document, shell::kHintBothPanes);
    }
}

void ListPaneView::OnCommand(wxCommandEvent& event) {
    // Only the low 16 bits are kept, which makes the id non-negative: a converted id of -1 would
    // arrive as 65535.
    RunCommand(FromToolkitId(event.GetId()) & 0xFFFF);
}

namespace {

// The virtual key of a toolkit key, for the keys the actions know.
unsigned VirtualKeyOf(int keyCode) {
    switch (keyCode) {
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        return lists::actions::kKeyDelete;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        return lists::actions::kKeyReturn;
    default:
        return static_cast<unsigned>(keyCode);
    }
}

} // namespace

void ListPaneView::OnKeyDown(wxListEvent& event) {
    const unsigned key = VirtualKeyOf(event.GetKeyCode());
    // The kind sees the key before its actions do, and both get the converted code; the Tab test
    // below uses the toolkit's own code.
    if (auto* kind = Kind()) {
        kind->OnKeyDown(key, 1, 0);
    }
    if (auto* actions = Actions()) {
        if (MonitorDocument* host = HostDocument()) {
            host->SetActionOwner(m_list->Window());
        }
        actions->OnKeyDown(key);
    }
    if (event.GetKeyCode() == WXK_TAB) {
        if (wxWindow* other = OtherPaneList()) {
            other->SetFocus();
        }
    }
    // Skipping leaves the list its built-in handling of the key, such as moving the selection with
    // the arrows.
    event.Skip();
}

} // namespace kinglet::monitor
