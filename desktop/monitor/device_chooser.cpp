#include "device_chooser.h"

#include "kinglet/link/message_port.h"

#include <algorithm>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace kinglet::monitor {
namespace {

// Room beside the widest description: the list's frame, padding and a
// vertical scroll bar.
constexpr int kListMargin = 48;
constexpr int kListMinWidth = 360;
constexpr int kListMinHeight = 160;

} // namespace

void WidenToItems(wxListBox& list, int minHeight) {
    int widest = 0;
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        widest = std::max(widest, list.GetTextExtent(list.GetString(i)).x);
    }
    wxWindow* owner = wxGetTopLevelParent(&list);
    wxWindow* shown =
        owner != nullptr && owner->GetParent() != nullptr ? owner->GetParent() : owner;
    const int found = wxDisplay::GetFromWindow(shown);
    const int display =
        wxDisplay(found == wxNOT_FOUND ? 0u : static_cast<unsigned>(found)).GetClientArea().width;
    const int width =
        std::clamp(widest + kListMargin, kListMinWidth, std::max(kListMinWidth, display * 9 / 10));
    list.SetMinSize(wxSize(width, minHeight));
}

std::string DescribeDevice(const platman::DeviceEntry& entry) {
    if (entry.kind == platman::DeviceEntry::Kind::Emulator) {
        return entry.name + "    (built-in emulated device, profile " + entry.profile + ")";
    }
    return entry.name + "    (device at " + entry.address + ")";
}

DeviceChooser::DeviceChooser(wxWindow* parent, const platman::DeviceStore& store)
    : wxDialog(parent, wxID_ANY, "Select a Windows CE Device", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_offered(store.Offered()) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (store.devices().empty()) {
        m_note = new wxStaticText(this, wxID_ANY,
                                  wxString::FromUTF8(store.file().string() +
                                                     " names no device; the built-in emulated "
                                                     "devices are offered."));
        sizer->Add(m_note, 0, wxLEFT | wxTOP | wxRIGHT, 10);
    }
    sizer->Add(new wxStaticText(this, wxID_ANY, "Devices:"), 0, wxLEFT | wxTOP | wxRIGHT, 10);
    m_list = new wxListBox(this, wxID_ANY);
    for (const auto& entry : m_offered) {
        m_list->Append(wxString::FromUTF8(DescribeDevice(entry)));
    }
    if (!m_offered.empty()) {
        m_list->SetSelection(0);
    }
    WidenToItems(*m_list, kListMinHeight);
    if (m_note != nullptr) {
        m_note->Wrap(m_list->GetMinSize().x);
    }
    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    sizer->Add(m_list, 1, wxALL | wxEXPAND, 10);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    SetSizerAndFit(sizer);
    // The list, not the default button, takes the keys from the start.
    m_list->SetFocus();
}

std::optional<std::string> DeviceChooser::Chosen() const {
    const int index = m_list->GetSelection();
    if (index == wxNOT_FOUND || static_cast<size_t>(index) >= m_offered.size()) {
        return std::nullopt;
    }
    return m_offered[static_cast<size_t>(index)].name;
}

std::optional<std::string> ChooseDevice(wxWindow* parent, const platman::DeviceStore& store) {
    if (store.Offered().empty()) {
        wxMessageBox(wxString::FromUTF8("No device to connect to: " + store.file().string() +
                                        " names no device and no built-in emulated device is "
                                        "installed."),
                     link::kApplicationName, wxOK | wxICON_ERROR, parent);
        return std::nullopt;
    }
    DeviceChooser dialog(parent, store);
    dialog.CentreOnParent();
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return dialog.Chosen();
}

} // namespace kinglet::monitor
