/*
 * Ties the two list panes to the document. Each view finds the main frame through the document,
 * builds its list inside the frame's splitter and hands it over as pane 0 or pane 1. From then on
 * the views work by update hints: a selection change above is broadcast through the host document,
 * and each view refreshes its kind only when its own refresh bit is set.
 */
#include "pane_views.h"

#include "kinglet/document/kinglet_doc.h"
#include "kinglet/lists/list_kind.h"
#include "main_frame.h"
#include "monitor_document.h"

namespace kinglet::monitor {
namespace {

// A missing hint, or an object of another type, makes the cast give null and counts as
// kHintBothPanes, so an update sent without a hint is not lost.
uint32_t HintOf(wxObject* hint) {
    auto* object = dynamic_cast<UpdateHintObject*>(hint);
    return object ? object->Hint() : shell::kHintBothPanes;
}

// The frame the program handed the document.
CMainFrame* FrameOf(wxDocument* doc) {
    auto* host = wxDynamicCast(doc, MonitorDocument);
    return host ? host->Frame() : nullptr;
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CKingletView, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CDetailView, wxView);

bool CKingletView::OnCreate(wxDocument* doc, long) {
    SetDocument(doc);
    CMainFrame* frame = FrameOf(doc);
    // Without the frame there is no splitter to build the list in; returning false makes the
    // creation of the view fail.
    if (frame == nullptr) {
        return false;
    }
    SetFrame(frame);
    CreateList(frame->Splitter());
    frame->PlacePane(0, ListWindow());
    return true;
}

lists::CListKind* CKingletView::Kind() const {
    shell::CKingletDoc* doc = Document();
    return doc ? &doc->ProcessKind() : nullptr;
}

void CKingletView::OnUpdate(wxView* sender, wxObject* hint) {
    if (sender == this) {
        return;
    }
    const uint32_t bits = HintOf(hint);
    if ((bits & shell::kHintRefreshProcesses) == 0) {
        return;
    }
    // A kind can exist with no list attached, for instance between a detach and the next
    // AttachKind, and is then left alone.
    if (auto* kind = Kind(); kind && kind->List() != nullptr) {
        kind->Refresh();
    }
}

wxWindow* CKingletView::OtherPaneList() const {
    MonitorDocument* host = HostDocument();
    // Null while the document has no detail view, so callers must be ready for a missing list.
    return host && host->DetailView() ? host->DetailView()->ListWindow() : nullptr;
}

wxWindow* CDetailView::OtherPaneList() const {
    MonitorDocument* host = HostDocument();
    return host && host->ProcessView() ? host->ProcessView()->ListWindow() : nullptr;
}

void CKingletView::OnSelectionChanged(wxListEvent&) {
    if (MonitorDocument* host = HostDocument()) {
        host->UpdateAllViews(shell::UpdateSender::ProcessView, shell::kHintSelectionChanged);
    }
}

bool CDetailView::OnCreate(wxDocument* doc, long) {
    SetDocument(doc);
    CMainFrame* frame = FrameOf(doc);
    if (frame == nullptr) {
        return false;
    }
    SetFrame(frame);
    CreateList(frame->Splitter());
    frame->PlacePane(1, ListWindow());
    return true;
}

lists::CListKind* CDetailView::Kind() const {
    shell::CKingletDoc* doc = Document();
    return doc ? &doc->DetailKind() : nullptr;
}

void CDetailView::AttachKind(lists::CListKind& kind) {
    kind.Attach(&List());
}

void CDetailView::OnUpdate(wxView* sender, wxObject* hint) {
    if (sender == this) {
        return;
    }
    const uint32_t bits = HintOf(hint);
    if ((bits & shell::kHintRefreshDetail) == 0) {
        return;
    }
    if (auto* kind = Kind(); kind && kind->List() != nullptr) {
        kind->Refresh();
    }
}

} // namespace kinglet::monitor
