#pragma once

#include "list_pane_view.h"

// The two panes of the main window: the processes above, the objects of the
// selected process below.
namespace kinglet::monitor {

// The upper pane: the process kind of the document. A change of selection
// (a click or one of the navigation keys) makes the lower pane follow.
class CKingletView : public ListPaneView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;
    lists::CListKind* Kind() const override;

private:
    void OnSelectionChanged(wxListEvent& event) override;
    wxWindow* OtherPaneList() const override;
    wxDECLARE_DYNAMIC_CLASS(CKingletView);
};

// The lower pane: the document's current detail kind, re-attached when the
// View menu switches kinds.
class CDetailView : public ListPaneView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;
    lists::CListKind* Kind() const override;
    // Binds the list to a new kind after the previous one was detached.
    void AttachKind(lists::CListKind& kind);

private:
    wxWindow* OtherPaneList() const override;
    wxDECLARE_DYNAMIC_CLASS(CDetailView);
};

} // namespace kinglet::monitor
