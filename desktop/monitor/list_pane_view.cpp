#include "list_pane_view.h"

#include "command_catalogue.h"
#include "kinglet/document/kinglet_doc.h"
#include "kinglet/lists/list_kind.h"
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
    window->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        if (auto* kind = Kind()) {
            kind->OnDoubleClick(static_cast<int>(event.GetIndex()));
        }
    });
    window->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& event) {
        if (auto* kind = Kind()) {
            kind->OnRightClick(static_cast<int>(event.GetIndex()));
        }
    });
    window->Bind(wxEVT_LIST_ITEM_SELECTED,
                 [this](wxListEvent& event) { OnSelectionChanged(event); });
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
}

void ListPaneView::OnCommand(wxCommandEvent& event) {
    lists::CListKind* kind = Kind();
    if (kind && kind->OnCommand(FromToolkitId(event.GetId()) & 0xFFFF) != 0) {
        if (MonitorDocument* host = HostDocument()) {
            host->UpdateAllViews(shell::UpdateSender::Document, shell::kHintBothPanes);
        }
    }
}

void ListPaneView::OnKeyDown(wxListEvent& event) {
    if (auto* kind = Kind()) {
        kind->OnKeyDown(static_cast<unsigned>(event.GetKeyCode()), 1, 0);
    }
    event.Skip();
}

} // namespace kinglet::monitor
