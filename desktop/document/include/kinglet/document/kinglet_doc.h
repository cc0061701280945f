// CKingletDoc: the one document of the monitor. It owns the device link, the
// symbol engine and the seven list kinds, decides which kind the lower pane
// shows, starts refreshes and tells the views what to redraw; it carries the
// connect and disconnect flow as the user sees it and the commands of the
// Target, Option, View and File menus. It uses no toolkit: the window around
// it is reached through DocumentViews and DocumentDialogs.
#pragma once

#include "kinglet/document/device_facts.h"
#include "kinglet/document/document_ports.h"
#include "kinglet/document/tool_dialogs.h"
#include "kinglet/link/action_requests_adapter.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/list_link_adapter.h"
#include "kinglet/lists/actions/inspection_window_table.h"
#include "kinglet/lists/actions/list_actions.h"
#include "kinglet/lists/handle_kind.h"
#include "kinglet/lists/heap_kind.h"
#include "kinglet/lists/list_link.h"
#include "kinglet/lists/memory_kind.h"
#include "kinglet/lists/module_kind.h"
#include "kinglet/lists/process_kind.h"
#include "kinglet/lists/thread_kind.h"
#include "kinglet/lists/window_kind.h"
#include "kinglet/profile/profile_store.h"
#include "kinglet/settings/app_settings.h"
#include "kinglet/snapshots/process_history.h"
#include "kinglet/snapshots/snapshot_comparison.h"
#include "kinglet/snapshots/snapshot_link.h"
#include "kinglet/symbols/symbol_engine.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::shell {

inline constexpr uint32_t kKindThreads = 32771;
inline constexpr uint32_t kKindModules = 32772;
inline constexpr uint32_t kKindHandles = 32773;
inline constexpr uint32_t kKindWindows = 32774;
inline constexpr uint32_t kKindHeaps = 32775;
inline constexpr uint32_t kKindMemory = 32776;

// The board's switch groups (the request's parameter is group × 65536 + on).
enum BoardSwitchGroup : uint8_t {
    kSwitchWatchdog = 2,
    kSwitchPim = 3,
    kSwitchLcd = 4,
    kSwitchLed = 5,
    kSwitchHardwareShutdown = 6,
};

// Power states the Shut down commands ask for.
enum PowerState : uint32_t {
    kPowerShutdown = 0x20000,
    kPowerSuspend = 0x200000,
    kPowerReboot = 0x800000,
};

// Physical ranges the image commands read, and the images the upgrades burn.
struct ImageRange {
    uint32_t start;
    uint32_t length;
};
inline constexpr ImageRange kKernelImage{0x80000, 0xF00000};
inline constexpr ImageRange kFlashImage{0, 0x2000000};
// Shown when the device does not give a kernel or flash image whole.
inline constexpr const char* kImageReadFailedText = "Unable to read the image from the device";

struct ImageUpgrade {
    uint32_t kind;
    uint32_t size;
    const char* title;
};
inline constexpr ImageUpgrade kBootloaderUpgrade{0, 0x40000,
                                                 "Select bootloader image file to burn"};
inline constexpr ImageUpgrade kKernelUpgrade{1, 0xF00000, "Select kernel image file to burn"};

class CKingletDoc : public lists::IKindEnvironment {
public:
    CKingletDoc(AppSettings& settings, ProfileStore& profile, DocumentViews& views,
                DocumentDialogs& dialogs, std::filesystem::path programFolder);
    ~CKingletDoc() override;

    // Framework hooks: once at start-up and at exit.
    bool OnNewDocument();
    void OnCloseDocument();

    // Connect or disconnect (command 32797).
    void OnConnect();
    void ConnectionLost();
    void OnRefreshTick();
    void OnRefreshNow();
    // Lower-pane kind selection (commands 32771 to 32776).
    void OnSelectKind(uint32_t id);
    // Writes all settings and every kind's column layout (Save Settings).
    void SaveAllSettings();

    // Menu commands of the Target and Option menus.
    void OnRunProgram();
    void OnCaptureScreen();
    void OnImportRegistry();
    void OnFlushRegistry();
    void OnCompactAllHeaps();
    void OnBoardSwitch(uint8_t group, uint8_t on);
    void OnReadImage(uint32_t start, uint32_t length);
    void OnUpgradeImage(uint32_t kind, uint32_t expectedSize, const std::string& title);
    void OnPower(uint32_t state);
    void OnResetSymbols();
    // File Path... (32834): the paths and mappings copied back on OK only.
    void OnFilePath();
    // Crack Address... (32833) and Find Module... (32817): modal, with timed
    // refreshes held back while they are open.
    void OnCrackAddress();
    void OnFindModule();
    // A call stack window for a thread of the process list's process; the
    // name held in the thread's record serves when the process is not listed.
    bool OpenCallStack(uint32_t threadId, uint32_t ownerProcessId,
                       const std::u16string& recordProcessName);
    // The same commands as the menus name them.
    void OnReadKernelImage() { OnReadImage(kKernelImage.start, kKernelImage.length); }
    void OnGetFlashImage() { OnReadImage(kFlashImage.start, kFlashImage.length); }
    void OnUpgradeBootloader() { OnUpgrade(kBootloaderUpgrade); }
    void OnUpgradeKernel() { OnUpgrade(kKernelUpgrade); }
    void OnShutdownSystem() { OnPower(kPowerShutdown); }
    void OnRebootSystem() { OnPower(kPowerReboot); }
    void OnSuspendSystem() { OnPower(kPowerSuspend); }
    template <BoardSwitchGroup Group, bool On> void OnSwitch() { OnBoardSwitch(Group, On ? 1 : 0); }
    template <uint32_t Kind> void OnViewKind() { OnSelectKind(Kind); }
    void OnToggleAutoSave() { m_settings.autoSave = !m_settings.autoSave; }
    // Takes effect at the next start, when the toolbar is built.
    void OnToggleShowToolbarText() { m_settings.showToolbarText = !m_settings.showToolbarText; }
    void OnToggleLaunchClient() { m_settings.launchClient = !m_settings.launchClient; }
    void OnToggleValidatedSymbols() { m_settings.validatedSymbols = !m_settings.validatedSymbols; }
    void OnToggleViewGlobalMemory() { m_settings.viewGlobalMemory = !m_settings.viewGlobalMemory; }
    // Select Columns (command 32792): the kinds' column pages in key order.
    void OnSelectColumns();

    // Snapshots. Save takes every list of the connected device into a file;
    // Open shows a snapshot file in the lists as if its device were connected
    // (disconnecting first), read-only: no device command, context menu or
    // call stack reaches a device while it is open. Close returns to the
    // disconnected window; connecting closes it too.
    void OnSaveSnapshot();
    void OnOpenSnapshot();
    void OnCloseSnapshot();
    // Opens a snapshot file without asking for it; false (with the message
    // shown) when the file is refused.
    bool OpenSnapshot(const std::filesystem::path& file);
    bool SnapshotOpen() const { return m_snapshotLink != nullptr; }
    // Compare with Snapshot...: the lists mark the rows that are new since a
    // snapshot file and the process list shows each process's growth since
    // then, up to the device's state now (or the open snapshot's). It lasts
    // until the lists show another source (connect, disconnect, open or close).
    void OnCompareSnapshot();
    bool CompareWithSnapshot(const std::filesystem::path& file);
    bool Comparing() const { return m_comparison != nullptr; }

    // The filter box above the process list: only the processes with a shown
    // cell containing the text stay listed. The lower list follows the
    // selection: when the selected process is filtered out the selection is
    // gone and the lower list empties (unless exactly one process is left,
    // which the lower list then shows, as with any list of one row).
    void OnProcessFilter(std::u16string_view text);

    // The history of each process while connected: at every refresh (timer
    // tick or Refresh Now) the CPU % of every listed process, and the heap
    // bytes, handle count and committed memory of the selected process, which
    // take its heap, handle and memory lists (three requests). Ended processes
    // are forgotten; disconnecting clears it. The listener hears of each new point.
    const snapshots::CProcessHistory& History() const { return m_history; }
    void SetHistoryListener(std::function<void()> listener) {
        m_historyListener = std::move(listener);
    }
    void RecordHistory();

    // The actions of a kind's list (context menu, double click, keys), none
    // before the kinds exist.
    lists::actions::CKindActions* ActionsFor(const lists::CListKind& kind) const;
    // Where the tools register the windows the list actions open.
    lists::actions::CInspectionWindowTable& InspectionWindows() { return m_inspectionWindows; }

    // The device tools (their dialogs come through SetToolDialogs). The memory
    // list's inspection windows open for a region that is neither free nor
    // reserved; the base's lowest bit is cleared.
    void SetToolDialogs(ToolDialogs* dialogs) { m_tools = dialogs; }
    void OnSystemInformation();
    // Timed refreshes are held back while the simulator is open.
    void OnSimulateInput();
    void OnShowBoardVariables();
    void OnSetBoardVariables();
    void OpenPhysicalPages(uint32_t regionBase, uint32_t regionSize, uint32_t regionType);
    void OpenMemoryEditor(uint32_t processId, uint32_t regionBase, uint32_t regionSize,
                          uint32_t regionType);

    // What the frame shows of the device, asked once after each connect.
    std::optional<DeviceFacts> ReadDeviceFacts();
    // The device names for the Active Devices menu, sorted without regard to
    // case (empty when not connected or the search fails).
    std::vector<std::u16string> ActiveDeviceNames();
    // Every "*.exe" below "\" for the Run dialog (empty when the search fails).
    std::vector<std::u16string> DevicePrograms();
    // Every "*.dll" below "\" for the Load Module dialog.
    std::vector<std::u16string> DeviceLibraries();

    // Accessors of the other parts.
    link::CDeviceLink& Link() { return *m_link; }
    symbols::SymbolEngine& Symbols() { return m_symbols; }
    AppSettings& Settings() { return m_settings; }
    lists::CProcessKind& ProcessKind() { return m_processKind; }
    lists::CListKind& DetailKind() { return *m_pDetailKind; }
    lists::CListKind* KindFor(uint32_t key) const;
    const uint8_t* ProcessRecord(uint32_t processId) const {
        return m_processKind.RecordOf(processId);
    }
    bool SuspendRefresh() const { return m_bSuspendRefresh; }
    void SetSuspendRefresh(bool suspend) { m_bSuspendRefresh = suspend; }
    bool NoTimedRefresh() const { return m_bNoTimedRefresh; }

    // lists::IKindEnvironment
    lists::IListLink* ListLink() override;
    uint32_t SelectedProcessId() override;
    bool ViewGlobalMemory() override { return m_settings.viewGlobalMemory != 0; }
    void ViewCallStack(uint32_t threadId, uint32_t ownerProcessId,
                       std::u16string_view recordName) override;

private:
    void OnUpgrade(const ImageUpgrade& upgrade) {
        OnUpgradeImage(upgrade.kind, upgrade.size, upgrade.title);
    }
    void RegisterKinds();
    void CreateActions();
    void LoadKindSettings();
    void ChooseDefaultKind();

    // Connected, with the tools' dialogs to show.
    bool ToolsReady();

    bool m_bSuspendRefresh = false;
    bool m_bNoTimedRefresh = false;
    AppSettings& m_settings;
    ProfileStore& m_profile;
    DocumentViews& m_views;
    DocumentDialogs& m_dialogs;
    ToolDialogs* m_tools = nullptr;
    std::filesystem::path m_programFolder;
    std::map<uint32_t, lists::CListKind*> m_kinds;
    lists::CProcessKind m_processKind;
    std::map<uint32_t, std::unique_ptr<lists::CListKind>> m_ownedKinds;
    lists::CListKind* m_pDetailKind = nullptr;
    std::unique_ptr<link::CDeviceLink> m_link;
    link::CListLinkAdapter m_listLink{*m_link};
    // The snapshot the lists show instead of a device, while one is open.
    std::unique_ptr<snapshots::CSnapshotLink> m_snapshotLink;
    std::unique_ptr<snapshots::CSnapshotComparison> m_comparison;
    snapshots::CProcessHistory m_history;
    std::function<void()> m_historyListener;
    void SetComparison(std::unique_ptr<snapshots::CSnapshotComparison> comparison);
    link::CActionRequestsAdapter m_actionRequests;
    lists::actions::CInspectionWindowTable m_inspectionWindows;
    std::unique_ptr<lists::actions::CListActions> m_actions;
    symbols::SymbolEngine m_symbols;
};

} // namespace kinglet::shell
