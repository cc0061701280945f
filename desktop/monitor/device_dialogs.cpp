/*
 * Shows device entries as list lines, lets the user pick or edit them, and loads the store they
 * come from. ChooseDevice and ConfigureDevices both fill their list box through FillList, so a row
 * number is also an index into store.devices(), and the list has to be refilled after each store
 * change. Adding and editing share one path: a copied entry goes through EditDevice and then to
 * the store's Put. LoadDeviceStore first runs the factory's Platform Manager configuration, then
 * reads devices.json from the folder named in the same setup.
 */
#include "device_dialogs.h"

#include "kinglet/link/message_port.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace kinglet::monitor {
namespace {

void FillList(wxListBox& list, const platman::DeviceStore& store) {
    list.Clear();
    for (const auto& entry : store.devices()) {
        list.Append(wxString::FromUTF8(DescribeDevice(entry)));
    }
    // An empty list has no row 0 to select.
    if (!store.devices().empty()) {
        list.SetSelection(0);
    }
}

// Edits one device; false when cancelled.
bool EditDevice(wxWindow* parent, platman::DeviceEntry& entry) {
    wxDialog dialog(parent, wxID_ANY, "Device");
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    // Each call adds a label and a box as the next grid row, so the order of the calls is the
    // order on screen.
    auto field = [&](const char* label, const std::string& value) {
        grid->Add(new wxStaticText(&dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* text = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(value));
        text->SetMinSize(wxSize(260, -1));
        grid->Add(text, 1, wxEXPAND);
        return text;
    };
    auto* name = field("Name:", entry.name);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Kind:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* kind = new wxChoice(&dialog, wxID_ANY);
    // The order of these two items is the mapping: index 0 is Emulator and index 1 is Address,
    // both when the selection is set here and when it is read after OK.
    kind->Append("Built-in emulated device");
    kind->Append("Device at an address");
    kind->SetSelection(entry.kind == platman::DeviceEntry::Kind::Emulator ? 0 : 1);
    grid->Add(kind, 1, wxEXPAND);
    auto* profile = field("Profile:", entry.profile);
    auto* address = field("Address (host:port):", entry.address);
    auto* token = field("Token file:", entry.tokenFile);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxALL | wxEXPAND, 10);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    dialog.SetSizerAndFit(sizer);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    // entry is written only after OK, so cancelling leaves it as it was. The text fields are
    // stored whichever kind is chosen.
    entry.name = name->GetValue().utf8_string();
    entry.kind = kind->GetSelection() == 0 ? platman::DeviceEntry::Kind::Emulator
                                           : platman::DeviceEntry::Kind::Address;
    entry.profile = profile->GetValue().utf8_string();
    entry.address = address->GetValue().utf8_string();
    entry.tokenFile = token->GetValue().utf8_string();
    return true;
}

} // namespace

// A device named Lab at host:5000 gives "Lab    (device at host:5000)"; the profile is shown only
// for an emulated device.
std::string DescribeDevice(const platman::DeviceEntry& entry) {
    if (entry.kind == platman::DeviceEntry::Kind::Emulator) {
        return entry.name + "    (built-in emulated device, profile " + entry.profile + ")";
    }
    return entry.name + "    (device at " + entry.address + ")";
}

std::optional<std::string> ChooseDevice(wxWindow* parent, const platman::DeviceStore& store) {
    if (store.devices().empty()) {
        return std::nullopt;
    }
    wxDialog dialog(parent, wxID_ANY, "Select a Windows CE Device");
    auto* list = new wxListBox(&dialog, wxID_ANY, wxDefaultPosition, wxSize(460, 160));
    FillList(*list, store);
    // Ends the modal loop with the same code as the OK button, so a double click passes through
    // the same selection check below.
    list->Bind(wxEVT_LISTBOX_DCLICK, [&](wxCommandEvent&) { dialog.EndModal(wxID_OK); });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, "Devices:"), 0, wxLEFT | wxTOP | wxRIGHT, 10);
    sizer->Add(list, 1, wxALL | wxEXPAND, 10);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent();
    // wxNOT_FOUND is -1 and must be caught before the cast to size_t below turns it into a huge
    // index.
    if (dialog.ShowModal() != wxID_OK || list->GetSelection() == wxNOT_FOUND) {
        return std::nullopt;
    }
    return store.devices()[static_cast<size_t>(list->GetSelection())].name;
}

bool ConfigureDevices(wxWindow* parent, platman::DeviceStore& store) {
    wxDialog dialog(parent, wxID_ANY, "Configure Windows CE Platform Manager");
    auto* list = new wxListBox(&dialog, wxID_ANY, wxDefaultPosition, wxSize(460, 180));
    FillList(*list, store);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* add = new wxButton(&dialog, wxID_ANY, "&Add...");
    auto* edit = new wxButton(&dialog, wxID_ANY, "&Edit...");
    auto* remove = new wxButton(&dialog, wxID_ANY, "&Remove");
    for (auto* button : {add, edit, remove}) {
        buttons->Add(button, 0, wxBOTTOM | wxEXPAND, 6);
    }
    // entry is taken by value, so the edits touch only a copy until Put. An empty replacing marks
    // an add; otherwise it is the name the entry had before the edit.
    auto put = [&](platman::DeviceEntry entry, const std::string& replacing) {
        if (!EditDevice(&dialog, entry)) {
            return;
        }
        if (!replacing.empty() && replacing != entry.name) {
            store.Remove(replacing);
        }
        if (platman::Failed(store.Put(entry))) {
            wxMessageBox(
                "The device needs a name and either a profile or an address with a token file.",
                link::kApplicationName, wxOK | wxICON_ERROR, &dialog);
        }
        FillList(*list, store);
    };
    add->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { put(platman::DeviceEntry{}, ""); });
    edit->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        const int index = list->GetSelection();
        if (index != wxNOT_FOUND) {
            // A copy, not a reference: put receives the old name by reference and changes the
            // store while still holding it.
            const auto entry = store.devices()[static_cast<size_t>(index)];
            put(entry, entry.name);
        }
    });
    remove->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        const int index = list->GetSelection();
        if (index != wxNOT_FOUND) {
            store.Remove(store.devices()[static_cast<size_t>(index)].name);
            FillList(*list, store);
        }
    });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(list, 1, wxEXPAND | wxRIGHT, 10);
    row->Add(buttons, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(row, 1, wxALL | wxEXPAND, 10);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent();
    return dialog.ShowModal() == wxID_OK;
}

bool LoadDeviceStore(link::PlatmanFactory& factory, platman::DeviceStore& store) {
    // Configuring without an editor writes the store when it does not exist yet.
    auto editor = std::move(factory.Setup().configure);
    factory.Setup().configure = nullptr;
    platman::IPlatformManagerUI* ui = nullptr;
    const bool created = !platman::Failed(factory.CreatePlatformManagerUI(&ui)) && ui != nullptr;
    // Put back before the check, so a failed creation also leaves the factory with its editor.
    factory.Setup().configure = std::move(editor);
    if (!created) {
        return false;
    }
    ui->Configure(nullptr);
    // Gives up the reference obtained from the factory. The result of Configure is not looked at;
    // the Load below decides success.
    ui->Release();
    const auto file = factory.Setup().configFolder / "devices.json";
    return !platman::Failed(platman::DeviceStore::Load(file, {}, &store));
}

} // namespace kinglet::monitor
