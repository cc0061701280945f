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

// Creates the view's list in the frame's splitter as its pane `index` (0 the
// upper, 1 the lower); false without a frame.
bool CreatePane(ListPaneView& view, wxDocument* doc, int index) {
    view.SetDocument(doc);
    CMainFrame* frame = FrameOf(doc);
    if (frame == nullptr) {
        return false;
    }
    view.SetFrame(frame);
    view.CreateList(frame->Splitter());
    frame->PlacePane(index, view.ListWindow());
    return true;
}

// Refreshes the view's kind on a hint another view sent with `refreshBit` set.
void RefreshOnHint(const ListPaneView& view, wxView* sender, wxObject* hint, uint32_t refreshBit) {
    if (sender == &view) {
        return;
    }
    const uint32_t bits = HintOf(hint);
    if ((bits & refreshBit) == 0) {
        return;
    }
    if (auto* kind = view.Kind(); kind && kind->List() != nullptr) {
        kind->Refresh();
    }
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CKingletView, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CDetailView, wxView);

bool CKingletView::OnCreate(wxDocument* doc, long) {
    return CreatePane(*this, doc, 0);
}

lists::CListKind* CKingletView::Kind() const {
    shell::CKingletDoc* doc = Document();
    return doc ? &doc->ProcessKind() : nullptr;
}

void CKingletView::OnUpdate(wxView* sender, wxObject* hint) {
    RefreshOnHint(*this, sender, hint, shell::kHintRefreshProcesses);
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
    return CreatePane(*this, doc, 1);
}

lists::CListKind* CDetailView::Kind() const {
    shell::CKingletDoc* doc = Document();
    return doc ? &doc->DetailKind() : nullptr;
}

void CDetailView::AttachKind(lists::CListKind& kind) {
    kind.Attach(&List());
}

void CDetailView::OnUpdate(wxView* sender, wxObject* hint) {
    RefreshOnHint(*this, sender, hint, shell::kHintRefreshDetail);
}

} // namespace kinglet::monitor
