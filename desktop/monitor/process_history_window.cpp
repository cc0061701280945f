#include "process_history_window.h"

#include "kinglet/document/kinglet_doc.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/snapshots/history_graph.h"

#include <cstdio>
#include <wx/dcbuffer.h>
#include <wx/panel.h>

namespace kinglet::monitor {
namespace {

constexpr int kGraphHeight = 70;
constexpr int kGraphGap = 26;
constexpr int kMargin = 10;
constexpr int kTitleHeight = 24;
constexpr int kWindowWidth = 420;

const wxColour kSeriesColours[] = {wxColour(0, 128, 0), wxColour(0, 64, 192), wxColour(176, 96, 0),
                                   wxColour(128, 0, 128)};

wxString ProcessTitle(shell::CKingletDoc& doc, uint32_t processId) {
    const uint8_t* record = doc.ProcessRecord(processId);
    if (processId == 0 || record == nullptr) {
        return "No process selected";
    }
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", processId);
    return wxString::FromUTF8(protocol::ProcessView(record).ExeFile().ToUtf8()) + " (" + id + ")";
}

void DrawGraph(wxDC& dc, const wxRect& box, snapshots::Series series,
               const std::vector<snapshots::HistoryPoint>& points, std::size_t slots) {
    const auto graph = snapshots::GraphOf(points, series, box.width, box.height, slots);
    dc.SetPen(*wxLIGHT_GREY_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(box);
    const wxString title = wxString::FromUTF8(std::string(snapshots::SeriesTitle(series)));
    const wxString latest =
        graph.latest.empty() ? wxString("no value yet") : wxString::FromUTF8(graph.latest);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(title + ": " + latest, box.x, box.y - kGraphGap + 6);
    if (!graph.latest.empty()) {
        const wxString range = wxString::Format("%lld .. %lld", static_cast<long long>(graph.low),
                                                static_cast<long long>(graph.high));
        dc.DrawText(range, box.GetRight() - dc.GetTextExtent(range).x, box.y - kGraphGap + 6);
    }
    dc.SetPen(wxPen(kSeriesColours[static_cast<std::size_t>(series)], 2));
    for (const auto& line : graph.lines) {
        std::vector<wxPoint> drawn;
        for (const auto& point : line) {
            drawn.emplace_back(box.x + point.x, box.y + point.y);
        }
        if (drawn.size() == 1) {
            dc.DrawCircle(drawn[0], 2);
        } else {
            dc.DrawLines(static_cast<int>(drawn.size()), drawn.data());
        }
    }
}

// Over the right end of the lists, clear of the menus and the toolbar.
wxPoint PlaceBeside(wxWindow* parent) {
    if (parent == nullptr) {
        return wxDefaultPosition;
    }
    const wxRect frame = parent->GetScreenRect();
    return {std::max(frame.x, frame.GetRight() - kWindowWidth - 20), frame.y + 120};
}

} // namespace

ProcessHistoryWindow::ProcessHistoryWindow(wxWindow* parent,
                                           std::function<shell::CKingletDoc*()> document)
    : wxFrame(parent, wxID_ANY, "Process History", PlaceBeside(parent),
              wxSize(kWindowWidth, kTitleHeight + 4 * (kGraphHeight + kGraphGap) + 3 * kMargin),
              wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT),
      m_document(std::move(document)) {
    m_graphs = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxFULL_REPAINT_ON_RESIZE, kHistoryGraphsName);
    m_graphs->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_graphs->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaintGraphs(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto()) {
            event.Veto();
            Hide();
        } else {
            event.Skip();
        }
    });
}

void ProcessHistoryWindow::ShowNewest() {
    if (IsShown()) {
        m_graphs->Refresh();
    }
}

void ProcessHistoryWindow::OnPaintGraphs() {
    wxAutoBufferedPaintDC dc(m_graphs);
    dc.SetBackground(wxBrush(m_graphs->GetBackgroundColour()));
    dc.Clear();
    shell::CKingletDoc* doc = m_document();
    if (doc == nullptr) {
        return;
    }
    const uint32_t processId = doc->SelectedProcessId();
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(ProcessTitle(*doc, processId), kMargin, kMargin / 2);
    const auto points = doc->History().PointsOf(processId);
    const wxSize size = m_graphs->GetClientSize();
    const int width = std::max(20, size.x - 2 * kMargin);
    int top = kTitleHeight + kGraphGap;
    for (const snapshots::Series series : snapshots::kAllSeries) {
        DrawGraph(dc, wxRect(kMargin, top, width, kGraphHeight), series, points,
                  doc->History().PointsPerProcess());
        top += kGraphHeight + kGraphGap;
    }
}

} // namespace kinglet::monitor
