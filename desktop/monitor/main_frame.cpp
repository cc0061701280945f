#include "main_frame.h"

#include "about_box.h"
#include "device_dialogs.h"
#include "drivers_dialog.h"
#include "kinglet/devtools/pc_registry_file.h"
#include "kinglet/devtools/tool_process.h"
#include "kinglet/document/kinglet_doc.h"
#include "kinglet/link/message_port.h"
#include "kinglet/settings/app_settings.h"
#include "menu_resources.h"
#include "monitor_document.h"
#include "process_history_window.h"
#include "toolbar_art.h"
#include "tools_popup.h"
#include "virtual_list_control.h"

#include <algorithm>
#include <wx/accel.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/xrc/xmlres.h>

namespace kinglet::monitor {
namespace {

constexpr int kProcessPaneHeight = 260;
constexpr int kMinimumPaneHeight = 40;
// The client area of a first start, and the least one a stored size keeps.
constexpr shell::ScreenSize kDefaultClientSize{1000, 600};
constexpr shell::ScreenSize kMinimumClientSize{320, 200};
// The window manager's frame around the window, not known before the window
// is first shown: room kept for it when the window is fitted to the screen.
constexpr shell::ScreenSize kWindowManagerFrame{8, 32};
constexpr int kProcessFilterWidth = 200;
// The Tools popup's place in the menu bar.
constexpr size_t kToolsMenuPosition = 2;
// The Tools range is bound with this program's ids but looked up in m_devTools by the library's,
// so both must describe the same numbers.
static_assert(ID_TOOLS_FIRST == devtools::kFirstToolsCommand &&
              ID_TOOLS_LAST == devtools::kLastToolsCommand);

wxAcceleratorTable BuildAccelerators() {
    std::vector<wxAcceleratorEntry> entries;
    for (const auto& key : Accelerators()) {
        int flags = wxACCEL_NORMAL;
        if (key.modifiers & MOD_ALT) {
            flags |= wxACCEL_ALT;
        }
        if (key.modifiers & MOD_CTRL) {
            flags |= wxACCEL_CTRL;
        }
        // Function keys are numbered from 1, and 0 means that the entry has an ordinary key:
        // function key 5 becomes WXK_F1 + 5 - 1, which is WXK_F5.
        const int code =
            key.functionKey != 0 ? WXK_F1 + key.functionKey - 1 : static_cast<int>(key.key);
        entries.emplace_back(flags, code, ToToolkitId(key.command));
    }
    return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

wxString FromView(std::string_view text) {
    return wxString::FromUTF8(text.data(), text.size());
}

} // namespace

CMainFrame::CMainFrame(wxDocManager* manager, shell::AppSettings& settings)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, link::kApplicationName), m_settings(settings),
      m_timer(this, IDT_AUTO_UPDATE) {
    wxMenuBar* bar = LoadMainMenuBar();
    // Named before the menu is first measured, so that it opens wide enough.
    if (wxMenuItem* about = bar->FindItem(ToToolkitId(ID_APP_ABOUT))) {
        about->SetItemLabel(wxString::Format("About %s...", link::kApplicationName));
    }
    SetMenuBar(bar);
    BuildToolsMenu();
    SetAcceleratorTable(BuildAccelerators());
    CreateToolbar();
    CreateStatusPanes();
    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxSP_LIVE_UPDATE | wxSP_3D);
    m_splitter->SetMinimumPaneSize(kMinimumPaneHeight);
    PlaceOnScreen();
    BindCommands();
}

// The stored place, brought onto the screen it was on (else the primary one).
// The client size is set rather than the window's: with only a window size
// the toolkit holds the first show back until the window manager tells it the
// frame's size, and that show lays the window out once two pixels wide, which
// the toolbar and the scroll bars report as negative sizes.
void CMainFrame::PlaceOnScreen() {
    const shell::WindowPlacement& stored = m_settings.mainWindow;
    int display = stored.positioned
                      ? wxDisplay::GetFromPoint(
                            wxPoint(stored.left + stored.width / 2, stored.top + stored.height / 2))
                      : wxNOT_FOUND;
    if (display == wxNOT_FOUND) {
        display = 0;
    }
    const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    const wxSize frame =
        GetSize() - GetClientSize() + wxSize(kWindowManagerFrame.width, kWindowManagerFrame.height);
    const shell::WindowPlacement fitted =
        shell::FitToScreen(stored, {area.x, area.y, area.width, area.height}, kDefaultClientSize,
                           kMinimumClientSize, {frame.x, frame.y});
    SetClientSize(fitted.width, fitted.height);
    if (!fitted.positioned) {
        return; // the window manager places a window that has no place yet
    }
    // The toolkit passes a move on only when it changes the position it holds,
    // which starts as (0, 0); unmoved, the window manager places the window.
    const wxPoint target(fitted.left, fitted.top);
    if (GetPosition() == target) {
        Move(target + wxPoint(1, 1));
    }
    Move(target);
}

// Kept in the settings as it changes, so that every save of the settings
// writes where the window is; a maximized or minimized window keeps its
// normal place.
void CMainFrame::RememberPlacement() {
    if (IsMaximized() || IsIconized() || IsFullScreen()) {
        return;
    }
    shell::WindowPlacement& placement = m_settings.mainWindow;
    const wxPoint position = GetPosition();
    const wxSize client = GetClientSize();
    placement.positioned = true;
    placement.left = position.x;
    placement.top = position.y;
    if (client.x > 0 && client.y > 0) {
        placement.width = client.x;
        placement.height = client.y;
    }
}

CMainFrame::~CMainFrame() {
    m_timer.Stop();
}

void CMainFrame::CreateToolbar() {
    long style = wxTB_FLAT | wxTB_HORIZONTAL | wxTB_DOCKABLE;
    if (m_settings.showToolbarText) {
        style |= wxTB_TEXT;
    }
    m_toolbar = CreateToolBar(style);
    m_toolbar->SetToolBitmapSize(wxSize(kToolbarImageSize, kToolbarImageSize));
    for (const auto& button : ToolbarButtons()) {
        if (button.command == 0) {
            m_toolbar->AddSeparator();
            continue;
        }
        const wxImage colour = DrawToolbarImage(button.command);
        m_colourImages[button.command] = wxBitmap(colour);
        m_greyImages[button.command] = wxBitmap(GreyToolbarImage(colour));
        const Command* entry = FindCommand(button.command);
        const wxString tooltip = entry ? FromView(entry->tooltip) : wxString();
        const wxString help = entry ? FromView(entry->prompt) : wxString();
        const wxString label = m_settings.showToolbarText ? FromView(button.text) : wxString();
        m_toolbar->AddTool(
            ToToolkitId(button.command), label, m_greyImages[button.command], wxNullBitmap,
            IsCheckButton(button.command) ? wxITEM_CHECK : wxITEM_NORMAL, tooltip, help);
    }
    AddProcessFilter();
    m_toolbar->Realize();
    Bind(wxEVT_TOOL_ENTER, &CMainFrame::OnToolHover, this);
}

void CMainFrame::OpenProcessHistory() {
    shell::CKingletDoc* core = Core();
    if (core == nullptr) {
        return;
    }
    if (m_historyWindow == nullptr) {
        m_historyWindow = new ProcessHistoryWindow(this, [this] { return Core(); });
        core->SetHistoryListener([this] {
            if (m_historyWindow != nullptr) {
                m_historyWindow->ShowNewest();
            }
        });
    }
    m_historyWindow->Show();
    m_historyWindow->Raise();
}

void CMainFrame::AddProcessFilter() {
    m_toolbar->AddSeparator();
    m_processFilter = new wxSearchCtrl(m_toolbar, wxID_ANY, wxString(), wxDefaultPosition,
                                       wxSize(kProcessFilterWidth, -1));
    m_processFilter->SetDescriptiveText("Filter processes");
    m_processFilter->ShowCancelButton(true);
    m_toolbar->AddControl(m_processFilter, "Filter");
    const auto apply = [this](wxCommandEvent&) {
        if (shell::CKingletDoc* core = Core()) {
            core->OnProcessFilter(FromWx(m_processFilter->GetValue()));
        }
    };
    m_processFilter->Bind(wxEVT_TEXT, apply);
    m_processFilter->Bind(wxEVT_SEARCHCTRL_CANCEL_BTN, [this, apply](wxCommandEvent& event) {
        m_processFilter->Clear();
        apply(event);
    });
}

void CMainFrame::CreateStatusPanes() {
    CreateStatusBar(3);
    // Wide enough for "X86" and "5.00" in the toolkit's own font.
    const int widths[] = {-1, 60, 60};
    SetStatusWidths(3, widths);
    SetStatusText("", 1);
    SetStatusText("", 2);
}

void CMainFrame::PlacePane(int row, wxWindow* window) {
    m_panes[row] = window;
    if (m_panes[0] && m_panes[1]) {
        m_splitter->SplitHorizontally(m_panes[0], m_panes[1],
                                      shell::FitSplitter(m_settings.mainWindow.splitter,
                                                         GetClientSize().y, kProcessPaneHeight,
                                                         kMinimumPaneHeight));
    }
}

MonitorDocument* CMainFrame::HostDocument() const {
    return m_document;
}

shell::CKingletDoc* CMainFrame::Core() const {
    MonitorDocument* host = HostDocument();
    return host ? host->Core() : nullptr;
}

CommandContext CMainFrame::Context() const {
    CommandContext c;
    if (shell::CKingletDoc* core = Core()) {
        c.connected = core->Link().IsConnected();
        c.snapshotOpen = core->SnapshotOpen();
        c.osMajor = core->Link().GetDeviceInfo()->osMajor;
    }
    c.boardPlatform = m_boardPlatform;
    c.toolbarShown = m_toolbar && m_toolbar->IsShown();
    c.statusBarShown = GetStatusBar() && GetStatusBar()->IsShown();
    c.launchClient = m_settings.launchClient != 0;
    c.validatedSymbols = m_settings.validatedSymbols != 0;
    c.viewGlobalMemory = m_settings.viewGlobalMemory != 0;
    c.autoSave = m_settings.autoSave != 0;
    c.autoRefresh = m_settings.autoRefresh != 0;
    c.showToolbarText = m_settings.showToolbarText != 0;
    c.defaultView = m_settings.defaultView;
    c.updateSpeedMs = m_settings.updateSpeedMs;
    return c;
}

void CMainFrame::BindCommands() {
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this, IDT_AUTO_UPDATE);
    Bind(wxEVT_MENU, &CMainFrame::OnRefreshTick, this, ID_REFRESH_TICK);
    // Every command below the toolkit's own block of IDs, and every one above it.
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, ToToolkitId(ID_VIEW_THREADS),
         wxID_LOWEST - 1);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, wxID_HIGHEST + 1,
         ToToolkitId(ID_VIEW_STATUS_BAR));
    Bind(wxEVT_MENU_OPEN, &CMainFrame::OnMenuOpen, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    auto remember = [this](wxEvent& event) {
        RememberPlacement();
        event.Skip();
    };
    Bind(wxEVT_MOVE, remember);
    Bind(wxEVT_SIZE, remember);
    m_splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [this](wxSplitterEvent& event) {
        m_settings.mainWindow.splitter = event.GetSashPosition();
        event.Skip();
    });
    // The document's commands, each its table entry's method.
    for (const Command& command : Commands()) {
        if (command.handler != Handler::Document || command.action == nullptr) {
            continue;
        }
        const DocumentAction action = command.action;
        Bind(
            wxEVT_MENU,
            [this, action](wxCommandEvent&) {
                if (shell::CKingletDoc* core = Core()) {
                    (core->*action)();
                }
            },
            ToToolkitId(command.id));
    }
    BindFrameCommands();
}

// The commands the table gives to the frame: its timer, its bars, the device
// chooser, the About box and the Drivers Information dialog.
void CMainFrame::BindFrameCommands() {
    Bind(wxEVT_MENU, &CMainFrame::OnConnectCommand, this, ToToolkitId(ID_CONNECT));
    Bind(wxEVT_MENU, &CMainFrame::OnConfigure, this, ToToolkitId(ID_CONFIGURE_PLATMAN));
    Bind(wxEVT_MENU, &CMainFrame::OnAutoUpdate, this, ToToolkitId(ID_AUTO_UPDATE));
    for (const Command& command : Commands()) {
        if (command.rule == EnableRule::SpeedRadio) {
            Bind(wxEVT_MENU, &CMainFrame::OnSpeed, this, ToToolkitId(command.id));
        }
    }
    Bind(wxEVT_MENU, &CMainFrame::OnToolsCommand, this, ToToolkitId(ID_TOOLS_FIRST),
         ToToolkitId(ID_TOOLS_LAST));
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, ToToolkitId(ID_APP_ABOUT));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowDriversDialog(this); },
        ToToolkitId(ID_DRIVERS_INFORMATION));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, ToToolkitId(ID_APP_EXIT));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OpenProcessHistory(); },
        ToToolkitId(ID_PROCESS_HISTORY));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            m_toolbar->Show(!m_toolbar->IsShown());
            Layout();
        },
        ToToolkitId(ID_VIEW_TOOLBAR));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            GetStatusBar()->Show(!GetStatusBar()->IsShown());
            Layout();
        },
        ToToolkitId(ID_VIEW_STATUS_BAR));
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event) {
    const int id = FromToolkitId(event.GetId());
    // Tools entries are not covered by the command rules: their state comes from m_devTools, and
    // the handler must return before ItemState is asked.
    if (IsToolsMenuCommand(id)) {
        const devtools::ToolsItemState state = m_devTools.Update(id);
        event.Enable(state.enabled);
        if (event.IsCheckable()) {
            event.Check(state.checked);
        }
        return;
    }
    const CommandState state = ItemState(id, Context());
    event.Enable(state.enabled);
    // The same command may be a check item in the menu and a plain button.
    if (state.checked && event.IsCheckable()) {
        event.Check(*state.checked);
    }
    // SetText replaces the whole menu label, including the shortcut after the tab, so the key text
    // is appended again. The toolbar is left out, since its labels follow the showToolbarText
    // setting.
    if (state.label && event.GetEventObject() != m_toolbar) {
        wxString label = FromView(*state.label);
        if (const Command* entry = FindCommand(id); entry && entry->key.IsSet()) {
            label += "\t" + KeyText(entry->key);
        }
        event.SetText(label);
    }
}

void CMainFrame::OnToolHover(wxCommandEvent& event) {
    // Buttons are grey and turn to colour under the mouse.
    if (m_hotTool != -1 && m_greyImages.contains(m_hotTool)) {
        m_toolbar->SetToolNormalBitmap(ToToolkitId(m_hotTool), m_greyImages[m_hotTool]);
    }
    m_hotTool = event.GetSelection() == -1 ? -1 : FromToolkitId(event.GetSelection());
    if (m_hotTool != -1 && m_colourImages.contains(m_hotTool)) {
        m_toolbar->SetToolNormalBitmap(ToToolkitId(m_hotTool), m_colourImages[m_hotTool]);
    }
    event.Skip();
}

void CMainFrame::StartTimer() {
    // A stored speed of 0 or less becomes 1 ms. wxTimer needs a positive interval and reads -1 as
    // a request to reuse the former one.
    m_timer.Start(std::max(1, m_settings.updateSpeedMs));
}

// The timer ends itself here: after a disconnect or after automatic refresh is turned off, the
// next tick finds the condition false and stops it. Those places therefore do not stop the timer
// themselves.
void CMainFrame::OnTimer(wxTimerEvent&) {
    if (m_connected && m_settings.autoRefresh) {
        wxCommandEvent tick(wxEVT_MENU, ID_REFRESH_TICK);
        // Posting queues the refresh as a command of its own, so it runs after this timer handler
        // has returned.
        wxPostEvent(this, tick);
    } else {
        m_timer.Stop();
    }
}

void CMainFrame::OnRefreshTick(wxCommandEvent&) {
    if (shell::CKingletDoc* core = Core()) {
        core->OnRefreshTick();
    }
}

void CMainFrame::OnAutoUpdate(wxCommandEvent&) {
    m_settings.autoRefresh = !m_settings.autoRefresh;
    // Only switching on needs action here, and only while connected; otherwise ConnectionChanged
    // starts the timer later.
    if (m_connected && m_settings.autoRefresh) {
        StartTimer();
    }
}

void CMainFrame::OnSpeed(wxCommandEvent& event) {
    // The speed is stored even when no timer runs, and takes effect at the next start. A running
    // timer is restarted, because it would keep its old interval.
    m_settings.updateSpeedMs = SpeedForCommand(FromToolkitId(event.GetId()));
    if (m_connected && m_settings.autoRefresh) {
        m_timer.Stop();
        StartTimer();
    }
}

void CMainFrame::ConnectionChanged(bool connected) {
    // Set before anything else, since OnTimer and the settings commands decide by this flag
    // whether refreshing is allowed.
    m_connected = connected;
    if (!connected) {
        m_boardPlatform = false;
        SetStatusText("", 1);
        SetStatusText("", 2);
        return;
    }
    shell::CKingletDoc* core = Core();
    // The facts may be missing although the link is up; the board flag is then false, the status
    // panes stay as they are, and automatic refresh still starts.
    const auto facts = core ? core->ReadDeviceFacts() : std::nullopt;
    m_boardPlatform = facts && facts->boardPlatform;
    if (facts) {
        if (!facts->architecture.empty()) {
            SetStatusText(facts->architecture, 1);
        }
        SetStatusText(facts->osVersion, 2);
    }
    if (m_settings.autoRefresh) {
        StartTimer();
    }
}

void CMainFrame::FillActiveDevices(wxMenu& menu) {
    // The id of the first entry marks the menu as the device list; a menu that starts with another
    // entry is left alone.
    if (menu.GetMenuItemCount() == 0 ||
        menu.FindItemByPosition(0)->GetId() != ToToolkitId(ID_ACTIVE_DEVICE_FIRST)) {
        return;
    }
    auto removeAfter = [&menu](size_t keep) {
        // Removing from the end keeps the positions of the remaining entries valid.
        while (menu.GetMenuItemCount() > keep) {
            menu.Destroy(menu.FindItemByPosition(menu.GetMenuItemCount() - 1));
        }
    };
    if (!m_connected) {
        menu.FindItemByPosition(0)->SetItemLabel("N/A");
        menu.FindItemByPosition(0)->Enable(false);
        removeAfter(1);
        return;
    }
    shell::CKingletDoc* core = Core();
    const std::vector<std::u16string> names =
        core ? core->ActiveDeviceNames() : std::vector<std::u16string>();
    // Existing entries are relabelled and missing ones appended, then the surplus goes: a menu of
    // three entries and two names changes two labels and drops the third. The entries are disabled
    // because they only inform.
    for (size_t i = 0; i < names.size(); ++i) {
        if (i < menu.GetMenuItemCount()) {
            menu.FindItemByPosition(i)->SetItemLabel(ToWx(names[i]));
        } else {
            menu.Append(ToToolkitId(ActiveDeviceEntryId(static_cast<int>(i))), ToWx(names[i]));
        }
        menu.FindItemByPosition(i)->Enable(false);
    }
    // At least one entry stays even without names, because the check at the top recognises the
    // menu by it the next time.
    removeAfter(std::max<size_t>(1, names.size()));
}

void CMainFrame::OnMenuOpen(wxMenuEvent& event) {
    event.Skip();
    wxMenu* menu = event.GetMenu();
    if (menu == nullptr) {
        return;
    }
    // Submenus enabled as wholes, found by their resource names.
    const CommandContext context = Context();
    for (const SubmenuRule& rule : SubmenuRules()) {
        if (wxMenuItem* item = menu->FindItem(wxXmlResource::GetXRCID(FromView(rule.name)))) {
            item->Enable(RuleAllows(rule.rule, context));
        }
    }
    wxMenuItem* active = menu->FindItem(wxXmlResource::GetXRCID(FromView(kActiveDevicesSubmenu)));
    if (active != nullptr && active->GetSubMenu() != nullptr) {
        FillActiveDevices(*active->GetSubMenu());
    } else if (menu->FindItem(ToToolkitId(ID_ACTIVE_DEVICE_FIRST)) != nullptr) {
        FillActiveDevices(*menu);
    }
}

// Built once, with the window: the toolkit sizes a menu bar's popup before it
// reports the popup open, so entries added at that point would be cut off.
// Discovery reads the PC registry file as it is now; what it cannot read is
// not found, and the popup then keeps its placeholder.
void CMainFrame::BuildToolsMenu() {
    wxMenuBar* bar = GetMenuBar();
    if (bar == nullptr || bar->GetMenuCount() <= kToolsMenuPosition) {
        return;
    }
    std::string ignored;
    const auto loaded = devtools::LoadPcRegistry(devtools::PcRegistryPath(), ignored);
    ToolsPopup port(*bar->GetMenu(kToolsMenuPosition));
    m_devTools.BuildMenu(loaded ? loaded->registry : devtools::PcRegistry(), port);
}

void CMainFrame::OnToolsCommand(wxCommandEvent& event) {
    // No tool stands behind an id of the reserved range that the menu did not assign, and such a
    // command is ignored.
    const devtools::DevTool* tool = m_devTools.Command(FromToolkitId(event.GetId()));
    if (tool == nullptr) {
        return;
    }
    // The result is set only on failure and holds the message to show.
    if (const auto failure = devtools::StartDevTool(*tool)) {
        wxMessageBox(wxString::FromUTF8(*failure), link::kApplicationName, wxOK | wxICON_ERROR,
                     this);
    }
}

void CMainFrame::OnConnectCommand(wxCommandEvent&) {
    shell::CKingletDoc* core = Core();
    MonitorDocument* host = HostDocument();
    if (core == nullptr || host == nullptr) {
        return;
    }
    if (!core->Link().IsConnected()) {
        // The Platform Manager's chooser: a cancelled choice connects nothing.
        platman::DeviceStore store;
        if (!LoadDeviceStore(this, host->Factory(), store)) {
            return;
        }
        const auto chosen = ChooseDevice(this, store);
        if (!chosen) {
            return;
        }
        host->Factory().Setup().deviceName = *chosen;
    }
    core->OnConnect();
}

void CMainFrame::OnConfigure(wxCommandEvent&) {
    shell::CKingletDoc* core = Core();
    MonitorDocument* host = HostDocument();
    if (core == nullptr || host == nullptr) {
        return;
    }
    // The callback captures this frame and is installed for the duration of one call. It is
    // cleared right afterwards so that the factory keeps no pointer to the frame, which requires
    // ConfigurePlatformManager to call it before returning.
    host->Factory().Setup().configure = [this](platman::DeviceStore& store) {
        return ConfigureDevices(this, store);
    };
    core->Link().ConfigurePlatformManager();
    host->Factory().Setup().configure = nullptr;
}

void CMainFrame::OnAbout(wxCommandEvent&) {
    ShowAboutBox(this);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    m_timer.Stop();
    RememberPlacement();
    if (m_splitter->IsSplit()) {
        m_settings.mainWindow.splitter = m_splitter->GetSashPosition();
    }
    if (m_historyWindow != nullptr) {
        if (shell::CKingletDoc* core = Core()) {
            core->SetHistoryListener(nullptr);
        }
        m_historyWindow->Destroy();
        m_historyWindow = nullptr;
    }
    event.Skip(); // the document manager closes the document, which saves the settings
}

} // namespace kinglet::monitor
