// The modeless process history window: small graphs of the selected process's
// CPU %, heap bytes, handle count and committed memory, drawn from the
// document's history. It can stay open while the user browses; the frame
// keeps one, which closing hides, and redraws it at each refresh.
#pragma once

#include <functional>
#include <wx/frame.h>

namespace kinglet::shell {
class CKingletDoc;
}

namespace kinglet::monitor {

// The window name of the graphs' panel.
inline constexpr char kHistoryGraphsName[] = "HistoryGraphs";

class ProcessHistoryWindow final : public wxFrame {
public:
    // `document` gives the document while it exists.
    ProcessHistoryWindow(wxWindow* parent, std::function<shell::CKingletDoc*()> document);
    // Draws the newest points.
    void ShowNewest();

private:
    void OnPaintGraphs();

    std::function<shell::CKingletDoc*()> m_document;
    wxWindow* m_graphs = nullptr;
};

} // namespace kinglet::monitor
