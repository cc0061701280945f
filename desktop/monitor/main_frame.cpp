#include "main_frame.h"

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <algorithm>

#include "about_box.h"
#include "device_dialogs.h"
#include "kinglet/link/message_port.h"
#include "kinglet/link/requests.h"
#include "kinglet/lists/device_list_kind.h"
#include "kinglet/protocol/device_records.h"
#include "kinglet/document/kinglet_doc.h"
#include "monitor_app.h"
#include "menu_resources.h"
#include "monitor_document.h"
#include "toolbar_art.h"
#include "virtual_list_control.h"

namespace kinglet::monitor {
namespace {

constexpr int kProcessPaneHeight = 260;

// Menu bar positions of the popups the frame looks after.
constexpr size_t kTargetMenu = 3;
constexpr size_t kHelpMenu = 6;
constexpr size_t kTargetDevicePosition = 7;
constexpr size_t kTargetShutdownPosition = 8;
constexpr size_t kTargetActiveDevicesPosition = 10;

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
        const int code = key.functionKey != 0 ? WXK_F1 + key.functionKey - 1 : static_cast<int>(key.key);
        entries.emplace_back(flags, code, ToToolkitId(key.command));
    }
    return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

// Board switch commands: (group, on).
std::optional<std::pair<uint8_t, uint8_t>> BoardSwitchFor(int id) {
    switch (id) {
    case ID_ENABLE_WATCHDOG: return std::pair<uint8_t, uint8_t>{2, 1};
    case ID_DISABLE_WATCHDOG: return std::pair<uint8_t, uint8_t>{2, 0};
    case ID_ENABLE_PIM: return std::pair<uint8_t, uint8_t>{3, 1};
    case ID_DISABLE_PIM: return std::pair<uint8_t, uint8_t>{3, 0};
    case ID_OPEN_LCD: return std::pair<uint8_t, uint8_t>{4, 1};
    case ID_CLOSE_LCD: return std::pair<uint8_t, uint8_t>{4, 0};
    case ID_LED_ON: return std::pair<uint8_t, uint8_t>{5, 1};
    case ID_LED_OFF: return std::pair<uint8_t, uint8_t>{5, 0};
    case ID_ENABLE_HW_SHUTDOWN: return std::pair<uint8_t, uint8_t>{6, 1};
    case ID_DISABLE_HW_SHUTDOWN: return std::pair<uint8_t, uint8_t>{6, 0};
    default: return std::nullopt;
    }
}

} // namespace

CMainFrame::CMainFrame(wxDocManager* manager, shell::AppSettings& settings)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, link::kApplicationName, wxDefaultPosition,
                       wxSize(1000, 720)),
      m_settings(settings),
      m_timer(this, IDT_AUTO_UPDATE) {
    SetMenuBar(LoadMainMenuBar());
    SetAcceleratorTable(BuildAccelerators());
    CreateToolbar();
    CreateStatusPanes();
    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxSP_LIVE_UPDATE | wxSP_3D);
    m_splitter->SetMinimumPaneSize(40);
    BindCommands();
}

CMainFrame::~CMainFrame() { m_timer.Stop(); }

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
        const CommandPrompt* prompt = PromptFor(button.command);
        const wxString tooltip = prompt ? wxString::FromUTF8(prompt->tooltip.data(), prompt->tooltip.size()) : "";
        const wxString help = prompt ? wxString::FromUTF8(prompt->prompt.data(), prompt->prompt.size()) : "";
        const wxString label = m_settings.showToolbarText
                                   ? wxString::FromUTF8(button.text.data(), button.text.size())
                                   : wxString();
        const bool check = button.command == ID_CONNECT || button.command == ID_AUTO_UPDATE ||
                           (button.command >= ID_VIEW_THREADS && button.command <= ID_VIEW_MEMORY);
        m_toolbar->AddTool(ToToolkitId(button.command), label, m_greyImages[button.command], wxNullBitmap,
                           check ? wxITEM_CHECK : wxITEM_NORMAL, tooltip, help);
    }
    m_toolbar->Realize();
    Bind(wxEVT_TOOL_ENTER, &CMainFrame::OnToolHover, this);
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
        m_splitter->SplitHorizontally(m_panes[0], m_panes[1], kProcessPaneHeight);
    }
}

MonitorDocument* CMainFrame::HostDocument() const {
    wxDocManager* manager = GetDocumentManager();
    return manager ? wxDynamicCast(manager->GetCurrentDocument(), MonitorDocument) : nullptr;
}

shell::CKingletDoc* CMainFrame::Core() const {
    MonitorDocument* host = HostDocument();
    return host ? host->Core() : nullptr;
}

CommandContext CMainFrame::Context() const {
    CommandContext c;
    if (shell::CKingletDoc* core = Core()) {
        c.connected = core->Link().IsConnected();
        c.osMajor = core->Link().GetDeviceInfo()->osMajor;
    }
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
    Bind(wxEVT_MENU, &CMainFrame::OnConnectCommand, this, ToToolkitId(ID_CONNECT));
    Bind(wxEVT_MENU, &CMainFrame::OnConfigure, this, ToToolkitId(ID_CONFIGURE_PLATMAN));
    Bind(wxEVT_MENU, &CMainFrame::OnAutoUpdate, this, ToToolkitId(ID_AUTO_UPDATE));
    for (int id : {ID_SPEED_HALF_S, ID_SPEED_1S, ID_SPEED_2S, ID_SPEED_5S}) {
        Bind(wxEVT_MENU, &CMainFrame::OnSpeed, this, ToToolkitId(id));
    }
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, ToToolkitId(ID_APP_ABOUT));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, ToToolkitId(ID_APP_EXIT));
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);

    auto onCore = [this](int id, auto action) {
        Bind(wxEVT_MENU, [this, action](wxCommandEvent&) {
            if (shell::CKingletDoc* core = Core()) {
                action(*core);
            }
        }, ToToolkitId(id));
    };
    onCore(ID_REFRESH_NOW, [](shell::CKingletDoc& d) { d.OnRefreshNow(); });
    onCore(ID_SAVE_SETTINGS, [](shell::CKingletDoc& d) { d.SaveAllSettings(); });
    onCore(ID_RUN_PROGRAM, [](shell::CKingletDoc& d) { d.OnRunProgram(); });
    onCore(ID_CAPTURE_SCREEN, [](shell::CKingletDoc& d) { d.OnCaptureScreen(); });
    onCore(ID_IMPORT_REGISTRY, [](shell::CKingletDoc& d) { d.OnImportRegistry(); });
    onCore(ID_FLUSH_REGISTRY, [](shell::CKingletDoc& d) { d.OnFlushRegistry(); });
    onCore(ID_COMPACT_ALL_HEAPS, [](shell::CKingletDoc& d) { d.OnCompactAllHeaps(); });
    onCore(ID_READ_KERNEL_IMAGE, [](shell::CKingletDoc& d) { d.OnReadImage(0x80000, 0xF00000); });
    onCore(ID_GET_FLASH_IMAGE, [](shell::CKingletDoc& d) { d.OnReadImage(0, 0x2000000); });
    onCore(ID_UPGRADE_BOOTLOADER, [](shell::CKingletDoc& d) {
        d.OnUpgradeImage(0, 0x40000, "Select bootloader image file to burn");
    });
    onCore(ID_UPGRADE_KERNEL, [](shell::CKingletDoc& d) {
        d.OnUpgradeImage(1, 0xF00000, "Select kernel image file to burn");
    });
    onCore(ID_SHUTDOWN_SYSTEM, [](shell::CKingletDoc& d) { d.OnPower(0x20000); });
    onCore(ID_REBOOT_SYSTEM, [](shell::CKingletDoc& d) { d.OnPower(0x800000); });
    onCore(ID_SUSPEND_SYSTEM, [](shell::CKingletDoc& d) { d.OnPower(0x200000); });
    onCore(ID_RESET_SYMBOLS, [](shell::CKingletDoc& d) { d.OnResetSymbols(); });
    onCore(ID_LAUNCH_CLIENTSIDE, [](shell::CKingletDoc& d) { d.OnToggleLaunchClient(); });
    onCore(ID_VALIDATED_SYMBOLS, [](shell::CKingletDoc& d) { d.OnToggleValidatedSymbols(); });
    onCore(ID_VIEW_GLOBAL_MEMORY, [](shell::CKingletDoc& d) { d.OnToggleViewGlobalMemory(); });
    for (int id = ID_VIEW_THREADS; id <= ID_VIEW_MEMORY; ++id) {
        onCore(id, [id](shell::CKingletDoc& d) { d.OnSelectKind(static_cast<uint32_t>(id)); });
    }
    for (int id : {ID_ENABLE_WATCHDOG, ID_DISABLE_WATCHDOG, ID_ENABLE_PIM, ID_DISABLE_PIM,
                   ID_OPEN_LCD, ID_CLOSE_LCD, ID_LED_ON, ID_LED_OFF, ID_ENABLE_HW_SHUTDOWN,
                   ID_DISABLE_HW_SHUTDOWN}) {
        const auto board = *BoardSwitchFor(id);
        onCore(id, [board](shell::CKingletDoc& d) { d.OnBoardSwitch(board.first, board.second); });
    }
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_settings.autoSave = !m_settings.autoSave; },
         ToToolkitId(ID_AUTO_SAVE));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        m_settings.showToolbarText = !m_settings.showToolbarText; // takes effect at the next start
    }, ToToolkitId(ID_SHOW_TOOLBAR_TEXT));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        m_toolbar->Show(!m_toolbar->IsShown());
        Layout();
    }, ToToolkitId(ID_VIEW_TOOLBAR));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        GetStatusBar()->Show(!GetStatusBar()->IsShown());
        Layout();
    }, ToToolkitId(ID_VIEW_STATUS_BAR));
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event) {
    const int id = FromToolkitId(event.GetId());
    if (id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUS_BAR) {
        wxWindow* bar = id == ID_VIEW_TOOLBAR ? static_cast<wxWindow*>(m_toolbar) : GetStatusBar();
        if (event.IsCheckable()) {
            event.Check(bar->IsShown());
        }
        return;
    }
    const CommandState state = EvaluateCommand(id, Context());
    event.Enable(state.enabled);
    // The same command may be a check item in the menu and a plain button.
    if (state.checked && event.IsCheckable()) {
        event.Check(*state.checked);
    }
    if (state.label && event.GetEventObject() != m_toolbar) {
        wxString label = wxString::FromUTF8(state.label->data(), state.label->size());
        if (id == ID_CONNECT) {
            label += "\tF10";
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

void CMainFrame::StartTimer() { m_timer.Start(std::max(1, m_settings.updateSpeedMs)); }

void CMainFrame::OnTimer(wxTimerEvent&) {
    if (m_connected && m_settings.autoRefresh) {
        wxCommandEvent tick(wxEVT_MENU, ID_REFRESH_TICK);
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
    if (m_connected && m_settings.autoRefresh) {
        StartTimer();
    }
}

void CMainFrame::OnSpeed(wxCommandEvent& event) {
    m_settings.updateSpeedMs = SpeedForCommand(FromToolkitId(event.GetId()));
    if (m_connected && m_settings.autoRefresh) {
        m_timer.Stop();
        StartTimer();
    }
}

void CMainFrame::ConnectionChanged(bool connected) {
    m_connected = connected;
    if (!connected) {
        m_boardPlatform = false;
        SetStatusText("", 1);
        SetStatusText("", 2);
        return;
    }
    protocol::DeviceInfoRecord record;
    if (link::DevGetSystemInfo(record.bytes())) {
        const auto view = record.view();
        m_boardPlatform = view.PlatformName() == protocol::kQuillonPlatformName;
        const uint32_t architecture = view.ProcessorArchitecture();
        if (architecture == lists::kArchitectureX86) {
            SetStatusText("X86", 1);
        } else if (architecture == lists::kArchitectureArm) {
            SetStatusText("ARM", 1);
        }
        SetStatusText(wxString::Format("%d.%02d", static_cast<int>(view.MajorVersion()),
                                       static_cast<int>(view.MinorVersion())), 2);
    } else {
        m_boardPlatform = false;
    }
    if (m_settings.autoRefresh) {
        StartTimer();
    }
}

void CMainFrame::UpdateTargetMenu(wxMenu& menu) {
    if (menu.GetMenuItemCount() <= kTargetActiveDevicesPosition) {
        return;
    }
    menu.FindItemByPosition(kTargetDevicePosition)->Enable(m_connected && m_boardPlatform);
    menu.FindItemByPosition(kTargetShutdownPosition)->Enable(m_connected);
    menu.FindItemByPosition(kTargetActiveDevicesPosition)->Enable(m_connected);
    if (wxMenu* active = menu.FindItemByPosition(kTargetActiveDevicesPosition)->GetSubMenu()) {
        FillActiveDevices(*active);
    }
}

void CMainFrame::FillActiveDevices(wxMenu& menu) {
    if (menu.GetMenuItemCount() == 0 ||
        menu.FindItemByPosition(0)->GetId() != ToToolkitId(ID_ACTIVE_DEVICE_FIRST)) {
        return;
    }
    auto removeAfter = [&menu](size_t keep) {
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
    std::vector<protocol::FindRecord> records;
    std::vector<std::u16string> names;
    if (link::DevFindFiles(u"*", u"\\", false, protocol::kFindDeviceNames, records)) {
        for (const auto& record : records) {
            names.push_back(record.view().FullPath().ToU16String());
        }
    }
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return ToWx(a).CmpNoCase(ToWx(b)) < 0;
    });
    for (size_t i = 0; i < names.size(); ++i) {
        if (i < menu.GetMenuItemCount()) {
            menu.FindItemByPosition(i)->SetItemLabel(ToWx(names[i]));
        } else {
            menu.Append(ToToolkitId(ActiveDeviceEntryId(static_cast<int>(i))), ToWx(names[i]));
        }
        menu.FindItemByPosition(i)->Enable(false);
    }
    removeAfter(std::max<size_t>(1, names.size()));
}

void CMainFrame::OnMenuOpen(wxMenuEvent& event) {
    event.Skip();
    wxMenu* menu = event.GetMenu();
    wxMenuBar* bar = GetMenuBar();
    if (menu == nullptr || bar == nullptr) {
        return;
    }
    if (menu == bar->GetMenu(kTargetMenu)) {
        UpdateTargetMenu(*menu);
    } else if (menu == bar->GetMenu(kHelpMenu)) {
        if (wxMenuItem* about = menu->FindItem(ToToolkitId(ID_APP_ABOUT))) {
            about->SetItemLabel(wxString::Format("About %s...", link::kApplicationName));
        }
    } else if (menu->FindItem(ToToolkitId(ID_ACTIVE_DEVICE_FIRST)) != nullptr) {
        FillActiveDevices(*menu);
    } else if (!m_toolsMenuBuilt && menu->FindItem(ToToolkitId(ID_TOOLS_FIRST)) != nullptr) {
        // The developer tools fill this menu when they exist; until then it
        // keeps its placeholder.
        m_toolsMenuBuilt = true;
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
        if (!LoadDeviceStore(host->Factory(), store)) {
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
    host->Factory().Setup().configure = [this](platman::DeviceStore& store) {
        return ConfigureDevices(this, store);
    };
    core->Link().ConfigurePlatformManager();
    host->Factory().Setup().configure = nullptr;
}

void CMainFrame::OnAbout(wxCommandEvent&) { ShowAboutBox(this); }

void CMainFrame::OnClose(wxCloseEvent& event) {
    m_timer.Stop();
    event.Skip(); // the document manager closes the document, which saves the settings
}

} // namespace kinglet::monitor
