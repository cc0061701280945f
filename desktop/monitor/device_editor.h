#pragma once

#include "kinglet/platman/device_store.h"

#include <functional>
#include <optional>
#include <string>
#include <wx/dialog.h>

class wxChoice;
class wxStaticText;
class wxTextCtrl;

// The Platform Manager's device dialog: one device's name, kind, profile,
// address and token file. OK with an entry that could not be used keeps the
// dialog open with what was typed and says why in its status line.
namespace kinglet::monitor {

class DeviceEditor : public wxDialog {
public:
    // `problem` says why an entry could not be used, empty when it can.
    using ProblemCheck = std::function<std::string(const platman::DeviceEntry&)>;

    DeviceEditor(wxWindow* parent, const platman::DeviceEntry& entry, ProblemCheck problem);

    // The device as typed.
    platman::DeviceEntry Entry() const;
    wxTextCtrl* NameField() const { return m_name; }
    wxTextCtrl* ProfileField() const { return m_profile; }
    wxStaticText* Status() const { return m_status; }

private:
    void OnOk(wxCommandEvent& event);

    ProblemCheck m_problem;
    platman::DeviceEntry m_original;
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_kind = nullptr;
    wxTextCtrl* m_profile = nullptr;
    wxTextCtrl* m_address = nullptr;
    wxTextCtrl* m_token = nullptr;
    wxStaticText* m_status = nullptr;
};

// Edits one device; nothing when cancelled.
std::optional<platman::DeviceEntry> EditDevice(wxWindow* parent, const platman::DeviceEntry& entry,
                                               DeviceEditor::ProblemCheck problem);

} // namespace kinglet::monitor
