#pragma once

#include "action_prompts.h"
#include "kinglet/document/document_ports.h"
#include "kinglet/document/kinglet_doc.h"
#include "kinglet/link/message_port.h"
#include "kinglet/link/platman_factory.h"
#include "kinglet/platman/platform_manager.h"
#include "monitor_tool_dialogs.h"

#include <filesystem>
#include <memory>
#include <wx/docview.h>

// The toolkit's document around CKingletDoc: it hosts the document core in the
// framework's document/view routing and gives the core its views, frame,
// dialogs and message boxes.
namespace kinglet::monitor {

class CKingletView;
class CDetailView;
class CMainFrame;

// What the program hands the document when the template creates it.
struct MonitorHost {
    shell::AppSettings& settings;
    shell::ProfileStore& profile;
    std::filesystem::path programFolder;
    platman::PlatformManagerSetup platformSetup;
    CMainFrame* frame = nullptr;
};

class MonitorDocument : public wxDocument,
                        public shell::DocumentViews,
                        public shell::DocumentDialogs,
                        public link::MessagePort {
public:
    explicit MonitorDocument(const MonitorHost& host);
    ~MonitorDocument() override;

    bool OnNewDocument() override;
    bool OnCloseDocument() override;
    bool IsModified() const override { return false; }

    shell::CKingletDoc* Core() const { return m_core.get(); }
    link::PlatmanFactory& Factory() { return m_factory; }
    CMainFrame* Frame() const { return m_host.frame; }
    CKingletView* ProcessView() const;
    CDetailView* DetailView() const;

    // shell::DocumentViews
    void UpdateAllViews(shell::UpdateSender sender, uint32_t hint) override;
    void SetTitle(const std::string& title) override;
    void ConnectionChanged(bool connected) override;
    void AttachDetailKind(lists::CListKind& kind) override;
    platman::OwnerWindow MainWindow() override;

    // shell::DocumentDialogs
    std::optional<std::filesystem::path>
    ChooseFileToOpen(const shell::FileDialogSpec& spec) override;
    std::optional<std::filesystem::path>
    ChooseFileToSave(const shell::FileDialogSpec& spec) override;
    std::optional<shell::RunRequest> RunProgram() override;
    void ShowMessage(const std::string& text) override;
    bool EditSymbolPaths(symbols::SymbolPathsModel& model) override;
    void CrackAddress(const symbols::CrackSettings& settings,
                      const symbols::DeviceModuleQuery& moduleAt) override;
    void FindModule(const symbols::DeviceModuleNameQuery& moduleNameAt) override;
    // The window is owned by the lower pane's list, which shows the threads.
    bool OpenCallStack(symbols::SymbolEngine& engine, const symbols::SourcePathMappings& mappings,
                       const symbols::CallStackDevice& device,
                       const symbols::CallStackThread& thread) override;
    void SelectColumns(const std::vector<lists::CDeviceListKind*>& kinds) override;
    lists::actions::IActionPrompts& ActionPrompts() override { return m_actionPrompts; }
    // The list actions' boxes are owned by the list that acts.
    void SetActionOwner(wxWindow* list) { m_actionPrompts.SetOwner(list); }

    // link::MessagePort
    void ShowMessage(platman::OwnerWindow owner, const std::string& caption,
                     const std::string& text, link::MessageIcon icon) override;

private:
    void RegisterInspectionWindows();

    MonitorHost m_host;
    WxActionPrompts m_actionPrompts;
    link::PlatmanFactory m_factory;
    MonitorToolDialogs m_toolDialogs;
    std::unique_ptr<shell::CKingletDoc> m_core;
    wxDECLARE_CLASS(MonitorDocument);
};

// The template that creates the document with what the program hands it.
class MonitorDocTemplate : public wxDocTemplate {
public:
    MonitorDocTemplate(wxDocManager* manager, const MonitorHost& host);

protected:
    wxDocument* DoCreateDocument() override;

private:
    MonitorHost m_host;
};

} // namespace kinglet::monitor
