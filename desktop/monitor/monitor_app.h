#pragma once

#include "kinglet/platman/platform_manager.h"
#include "kinglet/profile/profile_file.h"
#include "kinglet/settings/app_settings.h"

#include <filesystem>
#include <memory>
#include <wx/app.h>
#include <wx/docview.h>

// The monitor program: it loads the settings before any window exists, builds
// the document, the main frame and the two panes, and writes the settings
// when the document closes at exit.
namespace kinglet::monitor {

class KingletApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    shell::AppSettings& Settings() { return m_settings; }
    shell::ProfileStore& Profile() { return *m_profile; }
    const std::filesystem::path& ProgramFolder() const { return m_programFolder; }
    const platman::PlatformManagerSetup& PlatformSetup() const { return m_platformSetup; }

private:
    shell::AppSettings m_settings;
    std::unique_ptr<shell::PrivateProfileFile> m_profile;
    std::filesystem::path m_programFolder;
    platman::PlatformManagerSetup m_platformSetup;
    std::unique_ptr<wxDocManager> m_docManager;
};

} // namespace kinglet::monitor

wxDECLARE_APP(kinglet::monitor::KingletApp);
