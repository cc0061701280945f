#pragma once

#include <wx/docview.h>

#include <memory>

#include "kinglet/link/message_port.h"
#include "kinglet/link/platman_factory.h"
#include "kinglet/document/document_ports.h"
#include "kinglet/document/kinglet_doc.h"

// The toolkit's document around CKingletDoc: it hosts the document core in the
// framework's document/view routing and gives the core its views, frame,
// dialogs and message boxes.
namespace kinglet::monitor {

class CKingletView;
class CDetailView;

class MonitorDocument : public wxDocument,
                        public shell::DocumentViews,
                        public shell::DocumentDialogs,
                        public link::MessagePort {
public:
    MonitorDocument();
    ~MonitorDocument() override;

    bool OnNewDocument() override;
    bool OnCloseDocument() override;
    bool IsModified() const override { return false; }

    shell::CKingletDoc* Core() const { return m_core.get(); }
    link::PlatmanFactory& Factory() { return m_factory; }
    CKingletView* ProcessView() const;
    CDetailView* DetailView() const;

    // shell::DocumentViews
    void UpdateAllViews(shell::UpdateSender sender, uint32_t hint) override;
    void SetTitle(const std::string& title) override;
    void ConnectionChanged(bool connected) override;
    void AttachDetailKind(lists::CListKind& kind) override;
    platman::OwnerWindow MainWindow() override;

    // shell::DocumentDialogs
    std::optional<std::filesystem::path> ChooseFileToOpen(const shell::FileDialogSpec& spec) override;
    std::optional<std::filesystem::path> ChooseFileToSave(const shell::FileDialogSpec& spec) override;
    std::optional<shell::RunRequest> RunProgram() override;
    void ShowMessage(const std::string& text) override;

    // link::MessagePort
    void ShowMessage(platman::OwnerWindow owner, const std::string& caption,
                     const std::string& text, link::MessageIcon icon) override;

private:
    link::PlatmanFactory m_factory;
    std::unique_ptr<shell::CKingletDoc> m_core;
    wxDECLARE_DYNAMIC_CLASS(MonitorDocument);
};

} // namespace kinglet::monitor
