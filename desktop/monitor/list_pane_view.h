#pragma once

#include "virtual_list_control.h"

#include <memory>
#include <wx/docview.h>

namespace kinglet::lists {
class CListKind;
namespace actions {
class CKindActions;
}
} // namespace kinglet::lists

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
    // A command sent to the list window goes to the kind's actions.
    void OnCommand(wxCommandEvent& event);
    // Keys go to the kind and its actions; Tab moves to the other pane.
    virtual void OnKeyDown(wxListEvent& event);
    virtual void OnSelectionChanged(wxListEvent&) {}
    // The list of the other pane, which Tab gives the focus to.
    virtual wxWindow* OtherPaneList() const = 0;

private:
    void BindListEvents();
    void BindRowsEvents();
    void OnRowsDoubleClick(wxMouseEvent& event);
    void OnRowsKeyUp(wxKeyEvent& event);
    lists::actions::CKindActions* Actions() const;
    // The context menu of a right click on a row, and its chosen command.
    void OnRightClick(int row);
    // A command of the kind's actions; a non-zero result refreshes both panes.
    void RunCommand(int id);

    std::unique_ptr<VirtualListControl> m_list;
};

} // namespace kinglet::monitor
