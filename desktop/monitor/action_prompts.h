#pragma once

#include "kinglet/lists/actions/action_ports.h"
#include "text_prompt_dialogs.h"

#include <wx/window.h>

// The list actions' questions, messages and prompts as wx dialogs owned by
// the list window, captioned with the application name.
namespace kinglet::monitor {

class WxActionPrompts final : public lists::actions::IActionPrompts {
public:
    // The window that owns the boxes (the list of the pane that acts).
    void SetOwner(wxWindow* owner) { m_owner = owner; }
    // Where the Load Module dialog's drop-down gets the device's libraries.
    void SetLibraryLister(DeviceFileLister lister) { m_listLibraries = std::move(lister); }

    bool AskYesNo(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    std::optional<std::u16string> InputText(const std::string& title,
                                            const std::string& label) override;
    std::optional<std::u16string> LoadModulePath() override;

private:
    wxWindow* m_owner = nullptr;
    DeviceFileLister m_listLibraries;
};

} // namespace kinglet::monitor
