/*
 * Answers the list actions' questions with wx message boxes, converting their UTF-8 text, and
 * passes text and module-path input on to the prompt dialogs.
 */
#include "action_prompts.h"

#include "kinglet/link/message_port.h"

#include <wx/msgdlg.h>

namespace kinglet::monitor {

bool WxActionPrompts::AskYesNo(const std::string& text) {
    return wxMessageBox(wxString::FromUTF8(text), link::kApplicationName,
                        wxYES_NO | wxICON_EXCLAMATION, m_owner) == wxYES;
}

void WxActionPrompts::ShowMessage(const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), link::kApplicationName, wxOK, m_owner);
}

std::optional<std::u16string> WxActionPrompts::InputText(const std::string& title,
                                                         const std::string& label) {
    return ShowInputTextDialog(m_owner, title, label);
}

std::optional<std::u16string> WxActionPrompts::LoadModulePath() {
    // The callback runs with this object's lister, and gives an empty list when none was set.
    return ShowLoadModuleDialog(m_owner, [this] {
        return m_listLibraries ? m_listLibraries() : std::vector<std::u16string>();
    });
}

} // namespace kinglet::monitor
