#include "monitor_app.h"

#include "kinglet/document/kinglet_doc.h"
#include "kinglet/link/message_port.h"
#include "main_frame.h"
#include "menu_resources.h"
#include "monitor_document.h"
#include "pane_views.h"

#include <wx/image.h>
#include <wx/stdpaths.h>

wxIMPLEMENT_APP(kinglet::monitor::KingletApp);

namespace kinglet::monitor {

bool KingletApp::OnInit() {
    SetAppName(link::kApplicationName);
    SetAppDisplayName(link::kApplicationName);
    wxInitAllImageHandlers();
    InitMonitorResources();

    const std::filesystem::path program(wxStandardPaths::Get().GetExecutablePath().utf8_string());
    m_programFolder = program.parent_path();
    m_profile = std::make_unique<shell::PrivateProfileFile>(
        shell::ChooseProfilePath(program, shell::UserConfigFolder()));
    shell::LoadSettings(*m_profile, m_settings);
    shell::LoadWindowPlacement(*m_profile, m_settings.mainWindow);
    m_platformSetup = platman::DefaultSetup();

    m_docManager = std::make_unique<wxDocManager>();
    auto* frame = new CMainFrame(m_docManager.get(), m_settings);
    SetTopWindow(frame);
    auto* documentTemplate = new MonitorDocTemplate(
        m_docManager.get(),
        MonitorHost{m_settings, *m_profile, m_programFolder, m_platformSetup, frame});

    // The template creates the document and its first view (the process pane).
    wxDocument* document = documentTemplate->CreateDocument("", wxDOC_NEW);
    if (document == nullptr || !document->OnNewDocument()) {
        return false;
    }
    auto* host = wxDynamicCast(document, MonitorDocument);
    if (host == nullptr || host->Core() == nullptr) {
        return false;
    }
    frame->SetDocument(host);
    auto* detail = new CDetailView();
    detail->SetDocument(host);
    detail->OnCreate(host, 0);
    host->Core()->ProcessKind().Attach(&host->ProcessView()->List());
    host->Core()->DetailKind().Attach(&detail->List());

    frame->Show();
    return true;
}

int KingletApp::OnExit() {
    // The settings and the profile must still exist here, because a document refers to both
    // through its MonitorHost.
    m_docManager.reset();
    return wxApp::OnExit();
}

} // namespace kinglet::monitor
