#include "monitor_document.h"

#include <wx/app.h>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "device_dialogs.h"
#include "kinglet/link/link_access.h"
#include "monitor_app.h"
#include "main_frame.h"
#include "pane_views.h"
#include "run_dialog.h"
#include "virtual_list_control.h"

namespace kinglet::monitor {
namespace {

// "Name (*.x)|*.x|All Files (*.*)|*.*||" as the toolkit's wildcard string.
wxString Wildcard(const std::string& filter) {
    wxString wildcard(filter);
    while (wildcard.EndsWith("|")) {
        wildcard.RemoveLast();
    }
    return wildcard;
}

std::optional<std::filesystem::path> ChooseFile(const shell::FileDialogSpec& spec, long style) {
    wxFileDialog dialog(wxTheApp->GetTopWindow(), spec.title, wxEmptyString, wxEmptyString,
                        Wildcard(spec.filter), style);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    std::filesystem::path path(dialog.GetPath().utf8_string());
    if (!path.has_extension() && !spec.defaultExtension.empty()) {
        path += "." + spec.defaultExtension;
    }
    return path;
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(MonitorDocument, wxDocument);

MonitorDocument::MonitorDocument() = default;
MonitorDocument::~MonitorDocument() = default;

bool MonitorDocument::OnNewDocument() {
    if (!wxDocument::OnNewDocument()) {
        return false;
    }
    KingletApp& app = wxGetApp();
    m_factory.Setup() = app.PlatformSetup();
    m_core = std::make_unique<shell::CKingletDoc>(app.Settings(), app.Profile(), *this, *this,
                                                  app.ProgramFolder());
    m_core->Link().SetPlatformManagerFactory(&m_factory);
    m_core->Link().SetMessagePort(this);
    link::SetLinkAccessor([this] { return m_core ? &m_core->Link() : nullptr; });
    return m_core->OnNewDocument();
}

bool MonitorDocument::OnCloseDocument() {
    if (m_core) {
        m_core->OnCloseDocument();
    }
    link::SetLinkAccessor(nullptr);
    return wxDocument::OnCloseDocument();
}

CKingletView* MonitorDocument::ProcessView() const {
    for (wxView* view : GetViewsVector()) {
        if (auto* found = wxDynamicCast(view, CKingletView)) {
            return found;
        }
    }
    return nullptr;
}

CDetailView* MonitorDocument::DetailView() const {
    for (wxView* view : GetViewsVector()) {
        if (auto* found = wxDynamicCast(view, CDetailView)) {
            return found;
        }
    }
    return nullptr;
}

void MonitorDocument::UpdateAllViews(shell::UpdateSender sender, uint32_t hint) {
    wxView* from = nullptr;
    if (sender == shell::UpdateSender::ProcessView) {
        from = ProcessView();
    } else if (sender == shell::UpdateSender::DetailView) {
        from = DetailView();
    }
    UpdateHintObject object(hint);
    wxDocument::UpdateAllViews(from, &object);
}

void MonitorDocument::SetTitle(const std::string& title) {
    if (wxWindow* frame = wxTheApp->GetTopWindow()) {
        frame->SetLabel(wxString::FromUTF8(title));
    }
}

void MonitorDocument::ConnectionChanged(bool connected) {
    if (auto* frame = wxDynamicCast(wxTheApp->GetTopWindow(), CMainFrame)) {
        frame->ConnectionChanged(connected);
    }
}

void MonitorDocument::AttachDetailKind(lists::CListKind& kind) {
    if (CDetailView* view = DetailView()) {
        view->AttachKind(kind);
    }
}

platman::OwnerWindow MonitorDocument::MainWindow() { return wxTheApp->GetTopWindow(); }

std::optional<std::filesystem::path> MonitorDocument::ChooseFileToOpen(const shell::FileDialogSpec& spec) {
    return ChooseFile(spec, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

std::optional<std::filesystem::path> MonitorDocument::ChooseFileToSave(const shell::FileDialogSpec& spec) {
    return ChooseFile(spec, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
}

std::optional<shell::RunRequest> MonitorDocument::RunProgram() {
    return ShowRunDialog(wxTheApp->GetTopWindow());
}

void MonitorDocument::ShowMessage(const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), link::kApplicationName, wxOK, wxTheApp->GetTopWindow());
}

void MonitorDocument::ShowMessage(platman::OwnerWindow, const std::string& caption,
                                  const std::string& text, link::MessageIcon icon) {
    long style = wxOK;
    if (icon == link::MessageIcon::Error) {
        style |= wxICON_ERROR;
    } else if (icon == link::MessageIcon::Information) {
        style |= wxICON_INFORMATION;
    }
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style,
                 wxTheApp->GetTopWindow());
}

} // namespace kinglet::monitor
