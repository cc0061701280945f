#pragma once

#include "command_catalogue.h"
#include "kinglet/devtools/dev_tools_menu.h"

#include <map>
#include <wx/docview.h>
#include <wx/splitter.h>
#include <wx/srchctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

namespace kinglet::shell {
class CKingletDoc;
struct AppSettings;
} // namespace kinglet::shell

// The monitor's main window: menus, keys, toolbar, status bar, the splitter
// with the two list panes, and the auto-update timer. It keeps the
// connection-dependent parts of the window in step with the document and
// hands the menu commands to it.
namespace kinglet::monitor {

class MonitorDocument;

class CMainFrame : public wxDocParentFrame {
public:
    CMainFrame(wxDocManager* manager, shell::AppSettings& settings);
    ~CMainFrame() override;

    wxSplitterWindow* Splitter() const { return m_splitter; }
    // Puts a pane's window in row 0 (processes, 260 pixels high) or row 1.
    void PlacePane(int row, wxWindow* window);
    // The document the frame's commands go to, handed over once it exists.
    void SetDocument(MonitorDocument* document) { m_document = document; }
    // Called by the document after every connect and every loss of the link.
    void ConnectionChanged(bool connected);

private:
    void CreateToolbar();
    void AddProcessFilter();
    void CreateStatusPanes();
    void PlaceOnScreen();
    void RememberPlacement();
    void BindCommands();
    shell::CKingletDoc* Core() const;
    MonitorDocument* HostDocument() const;
    CommandContext Context() const;

    void OnTimer(wxTimerEvent& event);
    void OnRefreshTick(wxCommandEvent& event);
    void BindFrameCommands();
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnMenuOpen(wxMenuEvent& event);
    void OnToolHover(wxCommandEvent& event);
    void OnConnectCommand(wxCommandEvent& event);
    void OnConfigure(wxCommandEvent& event);
    void OnAutoUpdate(wxCommandEvent& event);
    void OnSpeed(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void FillActiveDevices(wxMenu& menu);
    void BuildToolsMenu();
    void OnToolsCommand(wxCommandEvent& event);
    void StartTimer();

    shell::AppSettings& m_settings;
    bool m_connected = false;
    bool m_boardPlatform = false;
    MonitorDocument* m_document = nullptr;
    int m_hotTool = -1;
    wxToolBar* m_toolbar = nullptr;
    // The process history window while it is open.
    class ProcessHistoryWindow* m_historyWindow = nullptr;
    void OpenProcessHistory();
    // The process list's filter, at the toolbar's end above the list.
    wxSearchCtrl* m_processFilter = nullptr;
    wxSplitterWindow* m_splitter = nullptr;
    wxWindow* m_panes[2] = {nullptr, nullptr};
    wxTimer m_timer;
    std::map<int, wxBitmap> m_colourImages;
    std::map<int, wxBitmap> m_greyImages;
    // The Tools menu, discovered from the PC registry file once per run.
    devtools::DevToolsMenu m_devTools;
};

} // namespace kinglet::monitor
