#include "kinglet/document/kinglet_doc.h"

#include "kinglet/link/link_access.h"
#include "kinglet/link/message_port.h"
#include "kinglet/link/requests.h"
#include "kinglet/lists/record_bytes.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/protocol/thread_record.h"
#include "kinglet/snapshots/history_sampling.h"

namespace kinglet::shell {

// The process list receives *this before the link and the symbol engine are constructed, so its
// constructor must not call back into the document.
CKingletDoc::CKingletDoc(AppSettings& settings, ProfileStore& profile, DocumentViews& views,
                         DocumentDialogs& dialogs, std::filesystem::path programFolder)
    : m_settings(settings), m_profile(profile), m_views(views), m_dialogs(dialogs),
      m_programFolder(std::move(programFolder)), m_processKind(*this),
      m_link(std::make_unique<link::CDeviceLink>(views.MainWindow())),
      m_symbols(settings.symbolPath, settings.validatedSymbols) {
    // A thread's "View Call Stack", double click and Enter open its call stack window.
    m_inspectionWindows.callStack = [this](std::span<const uint8_t> record) {
        // A record shorter than the common thread layout would be read past its end.
        if (record.size() < protocol::ThreadCommonLayout::kSize) {
            return;
        }
        const protocol::ThreadCommonView thread(record.data());
        ViewCallStack(thread.ThreadId(), thread.OwnerProcessId(),
                      thread.StartModule().ToU16String());
    };
}

CKingletDoc::~CKingletDoc() = default;

// The order matters: settings are loaded into registered kinds, and the default is looked up among
// them.
bool CKingletDoc::OnNewDocument() {
    m_symbols.initialise(this);
    RegisterKinds();
    LoadKindSettings();
    ChooseDefaultKind();
    return true;
}

void CKingletDoc::RegisterKinds() {
    // The process list is a member, so it is in the lookup map but not among the owned kinds. Key
    // 0 sorts it first.
    m_kinds[0] = &m_processKind;
    auto add = [this](uint32_t key, std::unique_ptr<lists::CListKind> kind) {
        // A key already present keeps its kind, so pointers to it stay valid; the new object is
        // discarded.
        if (!m_kinds.contains(key)) {
            m_kinds[key] = kind.get();
            m_ownedKinds[key] = std::move(kind);
        }
    };
    add(kKindThreads, std::make_unique<lists::CThreadKind>(*this));
    add(kKindModules, std::make_unique<lists::CModuleKind>(*this));
    add(kKindHandles, std::make_unique<lists::CHandleKind>(*this));
    add(kKindWindows, std::make_unique<lists::CWindowKind>(*this));
    add(kKindHeaps, std::make_unique<lists::CHeapKind>(*this));
    add(kKindMemory, std::make_unique<lists::CMemoryKind>(*this));
    CreateActions();
}

void CKingletDoc::CreateActions() {
    // Each key holds the kind that RegisterKinds made for it.
    const lists::actions::ListKinds kinds{
        m_processKind,
        static_cast<lists::CThreadKind&>(*m_kinds.at(kKindThreads)),
        static_cast<lists::CModuleKind&>(*m_kinds.at(kKindModules)),
        static_cast<lists::CHandleKind&>(*m_kinds.at(kKindHandles)),
        static_cast<lists::CWindowKind&>(*m_kinds.at(kKindWindows)),
        static_cast<lists::CHeapKind&>(*m_kinds.at(kKindHeaps)),
        static_cast<lists::CMemoryKind&>(*m_kinds.at(kKindMemory)),
    };
    m_actions = std::make_unique<lists::actions::CListActions>(
        kinds, lists::actions::ActionPorts{*this, m_actionRequests, m_dialogs.ActionPrompts(),
                                           m_inspectionWindows});
}

lists::actions::CKindActions* CKingletDoc::ActionsFor(const lists::CListKind& kind) const {
    // A snapshot is read-only: its rows have no actions.
    return m_actions && !SnapshotOpen() ? m_actions->For(kind) : nullptr;
}

void CKingletDoc::OnSelectColumns() {
    std::vector<lists::CDeviceListKind*> kinds;
    for (const auto& [key, kind] : m_kinds) {
        // The cast is unchecked, so a kind added to RegisterKinds must derive from
        // CDeviceListKind.
        kinds.push_back(static_cast<lists::CDeviceListKind*>(kind));
    }
    m_dialogs.SelectColumns(kinds);
}

void CKingletDoc::LoadKindSettings() {
    // The first connection starts from the last known processor.
    m_link->GetDeviceInfo()->processorArchitecture = m_settings.cpuArchitecture;
    for (auto& [key, kind] : m_kinds) {
        kind->LoadSettings(m_profile);
    }
}

// A stored value that names no kind, or 0, which is the process list itself, falls back to
// threads: 1 becomes 32771. This keeps the at() below from throwing.
void CKingletDoc::ChooseDefaultKind() {
    const auto id = static_cast<uint32_t>(m_settings.defaultView);
    if (id == 0 || !m_kinds.contains(id)) {
        m_settings.defaultView = static_cast<int32_t>(kKindThreads);
    }
    m_pDetailKind = m_kinds.at(static_cast<uint32_t>(m_settings.defaultView));
    const auto shown = static_cast<uint32_t>(m_settings.defaultView);
    m_bNoTimedRefresh = shown == kKindHeaps || shown == kKindMemory;
}

lists::CListKind* CKingletDoc::KindFor(uint32_t key) const {
    const auto found = m_kinds.find(key);
    return found == m_kinds.end() ? nullptr : found->second;
}

void CKingletDoc::SaveAllSettings() {
    m_settings.cpuArchitecture =
        static_cast<uint16_t>(m_link->GetDeviceInfo()->processorArchitecture);
    // One save writes the profile once, whole.
    m_profile.BeginUpdate();
    SaveSettings(m_profile, m_settings);
    SaveWindowPlacement(m_profile, m_settings.mainWindow);
    for (auto& [key, kind] : m_kinds) {
        kind->SaveSettings(m_profile);
    }
    m_profile.EndUpdate();
}

void CKingletDoc::OnCloseDocument() {
    // "Auto Save Settings On Exit" switched off: only Save Settings writes them.
    if (m_settings.autoSave != 0) {
        // Must precede the clearing below, since saving walks m_kinds.
        SaveAllSettings();
    }
    // Pointers and actions go before the kinds they were made from. DetailKind may not be called
    // after this.
    m_pDetailKind = nullptr;
    m_actions.reset();
    m_kinds.clear();
    m_ownedKinds.clear();
    m_link->Disconnect(true);
    m_symbols.destroy();
}

void CKingletDoc::OnConnect() {
    if (m_link->IsConnected()) {
        ConnectionLost();
        return;
    }
    if (SnapshotOpen()) {
        OnCloseSnapshot();
    }
    SetComparison(nullptr);
    const uint32_t previousArchitecture = m_link->GetDeviceInfo()->processorArchitecture;
    link::DeploySettings deploy;
    deploy.applicationFolder = m_programFolder;
    m_link->SetReplyTimeout(std::chrono::seconds(m_settings.replyTimeoutSeconds));
    if (!m_link->Connect(m_views.MainWindow(), deploy, m_settings.launchClient != 0)) {
        m_link->Disconnect(false);
        return;
    }
    // A power command stops refreshes while the device goes down; a new
    // connection starts them again.
    m_bSuspendRefresh = false;
    m_views.SetTitle(std::string(link::kApplicationName) + " - Connected to " +
                     m_link->DeviceName());
    if (m_link->GetDeviceInfo()->processorArchitecture != previousArchitecture) {
        m_processKind.Attach(nullptr);
        m_pDetailKind->Attach(nullptr);
    }
    m_views.UpdateAllViews(UpdateSender::Document, kHintBothPanes);
    m_views.ConnectionChanged(true);
}

void CKingletDoc::ConnectionLost() {
    SetComparison(nullptr);
    m_history.Clear();
    m_views.SetTitle(link::kApplicationName);
    m_link->Disconnect(true);
    m_views.UpdateAllViews(UpdateSender::Document, kHintLinkClosed);
    m_views.ConnectionChanged(false);
}

void CKingletDoc::OnRefreshTick() {
    if (!m_link->IsConnected()) {
        ConnectionLost();
        return;
    }
    if (m_bSuspendRefresh || m_bNoTimedRefresh) {
        return;
    }
    m_views.UpdateAllViews(UpdateSender::Document, kHintBothPanes);
    RecordHistory();
}

void CKingletDoc::OnRefreshNow() {
    if (SnapshotOpen()) {
        m_views.UpdateAllViews(UpdateSender::Document, kHintBothPanes);
        return;
    }
    if (!m_link->IsConnected()) {
        OnConnect();
    }
    if (m_link->IsConnected() && !m_bSuspendRefresh) {
        m_views.UpdateAllViews(UpdateSender::Document, kHintBothPanes);
        RecordHistory();
    }
}

void CKingletDoc::OnSelectKind(uint32_t id) {
    if (static_cast<uint32_t>(m_settings.defaultView) == id || !m_kinds.contains(id) || id == 0) {
        return;
    }
    // The old list lets go before the pointer moves, and the new one is attached before the update
    // that fills it.
    m_pDetailKind->Detach();
    m_settings.defaultView = static_cast<int32_t>(id);
    m_pDetailKind = m_kinds.at(id);
    m_bNoTimedRefresh = id == kKindHeaps || id == kKindMemory;
    m_views.AttachDetailKind(*m_pDetailKind);
    m_views.UpdateAllViews(UpdateSender::ProcessView, kHintSelectionChanged);
}

void CKingletDoc::RecordHistory() {
    if (!m_link->IsConnected() || SnapshotOpen()) {
        return;
    }
    m_history.BeginRefresh();
    std::vector<uint32_t> listed;
    m_processKind.Store().ForEach([&](uint32_t processId, const lists::RecordEntry& entry) {
        listed.push_back(processId);
        m_history.Record(processId, snapshots::Series::Cpu,
                         protocol::ProcessView(entry.bytes.get()).CpuPercent());
    });
    m_history.Keep(listed);
    if (const uint32_t selected = SelectedProcessId(); selected != 0) {
        if (const auto figures =
                snapshots::ReadProcessFigures(m_listLink, selected, snapshots::kAllSeries)) {
            snapshots::RecordFigures(m_history, selected, *figures, snapshots::kAllSeries);
        }
    }
    if (m_historyListener) {
        m_historyListener();
    }
}

void CKingletDoc::OnProcessFilter(std::u16string_view text) {
    m_processKind.SetFilter(text);
    m_views.UpdateAllViews(UpdateSender::ProcessView, kHintSelectionChanged);
}

// Gives 0 when no process is selected.
uint32_t CKingletDoc::SelectedProcessId() {
    const uint8_t* record = m_processKind.SelectedRecord();
    return record ? protocol::ProcessView(record).ProcessId() : 0;
}

} // namespace kinglet::shell
