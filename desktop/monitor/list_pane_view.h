#pragma once

#include "virtual_list_control.h"

#include <memory>
#include <wx/docview.h>

namespace kinglet::lists {
class CListKind;
}

namespace kinglet::shell {
class CKingletDoc;
}

// A pane of the main window's splitter: a virtual list whose rows, texts and
// colours come from a list kind of the document. The pane keeps no data; it
// hands the list's events to its kind and turns document hints into refreshes.
namespace kinglet::monitor {

class MonitorDocument;

// The hint object of wxDocument::UpdateAllViews.
class UpdateHintObject : public wxObject {
public:
    explicit UpdateHintObject(uint32_t hint) : m_hint(hint) {}
    uint32_t Hint() const { return m_hint; }

private:
    uint32_t m_hint;
};

class ListPaneView : public wxView {
public:
    // Creates the pane's list inside parent.
    void CreateList(wxWindow* parent);
    VirtualListControl& List() { return *m_list; }
    wxWindow* ListWindow() const { return m_list ? m_list->Window() : nullptr; }

    // The kind this pane shows now.
    virtual lists::CListKind* Kind() const = 0;

    void OnDraw(wxDC*) override {}
    bool OnClose(bool) override { return true; }
    // The main window's title is the application's name (and, while connected,
    // the device's), never the document's.
    void OnChangeFilename() override {}

protected:
    shell::CKingletDoc* Document() const;
    MonitorDocument* HostDocument() const;
    // A context-menu command the kind handled with a non-zero result refreshes both panes.
    void OnCommand(wxCommandEvent& event);
    // Keys other than the view's own go to the kind.
    virtual void OnKeyDown(wxListEvent& event);
    virtual void OnSelectionChanged(wxListEvent&) {}

private:
    void BindListEvents();

    std::unique_ptr<VirtualListControl> m_list;
};

} // namespace kinglet::monitor
