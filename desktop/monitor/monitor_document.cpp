/*
 * Connects the document core to wxWidgets. OnNewDocument builds the core with this object as both
 * its views and its dialogs, then plugs in the platform factory, message port, tool dialogs and
 * inspection windows before the core's own OnNewDocument runs. From then on the core calls back
 * through the overrides here, which look up a pane by its class or open a dialog over the frame.
 * OnCloseDocument closes the core first and then withdraws the link accessor.
 */
#include "monitor_document.h"

#include "call_stack_window.h"
#include "crack_address_dialog.h"
#include "debug_zones_dialog.h"
#include "device_dialogs.h"
#include "heap_map_window.h"
#include "kinglet/link/link_access.h"
#include "kinglet/lists/actions/inspection_window_table.h"
#include "kinglet/protocol/memory_records.h"
#include "main_frame.h"
#include "pane_views.h"
#include "run_dialog.h"
#include "select_columns_sheet.h"
#include "symbol_paths_dialog.h"
#include "virtual_list_control.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace kinglet::monitor {
namespace {

// "Name (*.x)|*.x|All Files (*.*)|*.*||" as the toolkit's wildcard string.
wxString Wildcard(const std::string& filter) {
    wxString wildcard(filter);
    // The toolkit's wildcard has no closing bars, so they are stripped one by one: "Text
    // (*.txt)|*.txt||" becomes "Text (*.txt)|*.txt" after two passes. An empty filter skips the
    // loop.
    while (wildcard.EndsWith("|")) {
        wildcard.RemoveLast();
    }
    return wildcard;
}

// Shared by the open and save choosers, which differ only in style. Cancelling gives nullopt, so a
// caller can tell it from a chosen path.
std::optional<std::filesystem::path> ChooseFile(wxWindow* owner, const shell::FileDialogSpec& spec,
                                                long style) {
    wxFileDialog dialog(owner, spec.title, wxEmptyString, wxEmptyString, Wildcard(spec.filter),
                        style);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    std::filesystem::path path(dialog.GetPath().utf8_string());
    // The default extension is held without its dot: with "txt", a chosen "log" becomes "log.txt",
    // while "log.dat" stays as it is.
    if (!path.has_extension() && !spec.defaultExtension.empty()) {
        path += "." + spec.defaultExtension;
    }
    return path;
}

} // namespace

// The class gets run-time type information but no dynamic creation, since its constructor needs a
// MonitorHost. KingletApp's wxDynamicCast to MonitorDocument relies on this.
wxIMPLEMENT_CLASS(MonitorDocument, wxDocument);

// The host record is copied, but its settings and profile members are references, so both objects
// must outlive the document.
MonitorDocument::MonitorDocument(const MonitorHost& host) : m_host(host) {}
MonitorDocument::~MonitorDocument() = default;

// Core() is null until this has run. The result is the core's own, so a failure there makes
// KingletApp::OnInit give up as well.
bool MonitorDocument::OnNewDocument() {
    if (!wxDocument::OnNewDocument()) {
        return false;
    }
    m_factory.Setup() = m_host.platformSetup;
    // The core is handed pointers to m_factory and m_toolDialogs. Both are declared before m_core,
    // so they are destroyed after it; keep that order in the class.
    m_core = std::make_unique<shell::CKingletDoc>(m_host.settings, m_host.profile, *this, *this,
                                                  m_host.programFolder);
    m_core->Link().SetPlatformManagerFactory(&m_factory);
    m_core->Link().SetMessagePort(this);
    m_toolDialogs.SetParent(m_host.frame);
    m_core->SetToolDialogs(&m_toolDialogs);
    m_actionPrompts.SetLibraryLister(
        [this] { return m_core ? m_core->DeviceLibraries() : std::vector<std::u16string>(); });
    RegisterInspectionWindows();
    // The accessor captures this document, which is why OnCloseDocument has to clear it. It yields
    // null while there is no core.
    link::SetLinkAccessor([this] { return m_core ? &m_core->Link() : nullptr; });
    return m_core->OnNewDocument();
}

// The lists' context menus open the tools' windows through the document's
// table; a tool registered here makes its menu items and triggers live.
void MonitorDocument::RegisterInspectionWindows() {
    // These callbacks use m_core without a check because they are reached through the core's own
    // table.
    auto& windows = m_core->InspectionWindows();
    windows.heapMap = [this](uint32_t processId) { OpenHeapMap(m_host.frame, *m_core, processId); };
    windows.debugZones = [this](uint32_t targetKind, uint32_t target) {
        OpenDebugZones(m_host.frame,
                       targetKind == lists::actions::kZonesOfProcess
                           ? debug_zones::ZoneTarget::Process
                           : debug_zones::ZoneTarget::Module,
                       target);
    };
    // The memory list offers these for committed blocks only, so the block is
    // inspectable whatever its type.
    windows.physicalPages = [this](uint32_t address, uint32_t size) {
        m_core->OpenPhysicalPages(address, size, protocol::kMemPrivate);
    };
    windows.memoryEditor = [this](uint32_t processId, uint32_t address, uint32_t size) {
        m_core->OpenMemoryEditor(processId, address, size, protocol::kMemPrivate);
    };
}

// The core closes while the link accessor still answers, so code that reaches the link through it
// keeps working during the close. The accessor is cleared afterwards because it would otherwise
// outlive the document it captured.
bool MonitorDocument::OnCloseDocument() {
    if (m_core) {
        m_core->OnCloseDocument();
    }
    link::SetLinkAccessor(nullptr);
    return wxDocument::OnCloseDocument();
}

// Returns the first view of the class, or null if the document has none. The template creates this
// view, so it is there before OnNewDocument is called.
CKingletView* MonitorDocument::ProcessView() const {
    for (wxView* view : GetViewsVector()) {
        if (auto* found = wxDynamicCast(view, CKingletView)) {
            return found;
        }
    }
    return nullptr;
}

// Null until KingletApp::OnInit has added the lower pane, which happens after OnNewDocument, so
// callers have to test the result.
CDetailView* MonitorDocument::DetailView() const {
    for (wxView* view : GetViewsVector()) {
        if (auto* found = wxDynamicCast(view, CDetailView)) {
            return found;
        }
    }
    return nullptr;
}

void MonitorDocument::UpdateAllViews(shell::UpdateSender sender, uint32_t hint) {
    // wxWidgets skips the view passed as the sender, so a pane that made the change is not told of
    // it again. For any other sender this stays null and every view is updated.
    wxView* from = nullptr;
    if (sender == shell::UpdateSender::ProcessView) {
        from = ProcessView();
    } else if (sender == shell::UpdateSender::DetailView) {
        from = DetailView();
    }
    // The hint lives on the stack and is valid only during the call, so a view must not keep the
    // pointer.
    UpdateHintObject object(hint);
    wxDocument::UpdateAllViews(from, &object);
}

void MonitorDocument::SetTitle(const std::string& title) {
    if (m_host.frame != nullptr) {
        m_host.frame->SetLabel(wxString::FromUTF8(title));
    }
}

void MonitorDocument::ConnectionChanged(bool connected) {
    if (m_host.frame != nullptr) {
        m_host.frame->ConnectionChanged(connected);
    }
}

// Without a lower pane the request is dropped. During start-up nothing is lost, as
// KingletApp::OnInit attaches the core's current DetailKind once the pane exists.
void MonitorDocument::AttachDetailKind(lists::CListKind& kind) {
    if (CDetailView* view = DetailView()) {
        view->AttachKind(kind);
    }
}

platman::OwnerWindow MonitorDocument::MainWindow() {
    return m_host.frame;
}

std::optional<std::filesystem::path>
MonitorDocument::ChooseFileToOpen(const shell::FileDialogSpec& spec) {
    return ChooseFile(m_host.frame, spec, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

std::optional<std::filesystem::path>
MonitorDocument::ChooseFileToSave(const shell::FileDialogSpec& spec) {
    return ChooseFile(m_host.frame, spec, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
}

std::optional<shell::RunRequest> MonitorDocument::RunProgram() {
    // The program list is passed as a callback, so the core is asked for it only when the dialog
    // wants it; with no core it is empty.
    return ShowRunDialog(m_host.frame, [this] {
        return m_core ? m_core->DevicePrograms() : std::vector<std::u16string>();
    });
}

void MonitorDocument::SelectColumns(const std::vector<lists::CDeviceListKind*>& kinds) {
    ShowSelectColumnsSheet(m_host.frame, kinds);
}

void MonitorDocument::ShowMessage(const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), link::kApplicationName, wxOK, m_host.frame);
}

bool MonitorDocument::EditSymbolPaths(symbols::SymbolPathsModel& model) {
    return RunSymbolPathsDialog(m_host.frame, model);
}

void MonitorDocument::CrackAddress(const symbols::CrackSettings& settings,
                                   const symbols::DeviceModuleQuery& moduleAt) {
    RunCrackAddressDialog(m_host.frame, settings, moduleAt);
}

void MonitorDocument::FindModule(const symbols::DeviceModuleNameQuery& moduleNameAt) {
    RunFindModuleDialog(m_host.frame, moduleNameAt);
}

bool MonitorDocument::OpenCallStack(symbols::SymbolEngine& engine,
                                    const symbols::SourcePathMappings& mappings,
                                    const symbols::CallStackDevice& device,
                                    const symbols::CallStackThread& thread) {
    CDetailView* view = DetailView();
    // The frame stands in as owner when the lower pane or its list window does not exist.
    wxWindow* owner = view && view->ListWindow() ? view->ListWindow() : m_host.frame;
    return OpenCallStackWindow(owner, engine, mappings, device, thread) != nullptr;
}

// The MessagePort overload, used by the link. The owner passed in is ignored and the box belongs
// to the frame; an icon other than Error or Information leaves a plain OK box.
void MonitorDocument::ShowMessage(platman::OwnerWindow, const std::string& caption,
                                  const std::string& text, link::MessageIcon icon) {
    long style = wxOK;
    if (icon == link::MessageIcon::Error) {
        style |= wxICON_ERROR;
    } else if (icon == link::MessageIcon::Information) {
        style |= wxICON_INFORMATION;
    }
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style, m_host.frame);
}

// The template is invisible, so wxWidgets does not offer it to the user as a document type. The
// view class named here is what gives a new document its process pane.
MonitorDocTemplate::MonitorDocTemplate(wxDocManager* manager, const MonitorHost& host)
    : wxDocTemplate(manager, "Kinglet", "", "", "", "Kinglet.Document", "Kingl Document",
                    CLASSINFO(MonitorDocument), CLASSINFO(CKingletView), wxTEMPLATE_INVISIBLE),
      m_host(host) {}

// Replaces creation from the class information, which cannot supply the host record.
wxDocument* MonitorDocTemplate::DoCreateDocument() {
    return new MonitorDocument(m_host);
}

} // namespace kinglet::monitor
