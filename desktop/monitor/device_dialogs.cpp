#include "device_dialogs.h"

#include "device_editor.h"
#include "kinglet/link/message_port.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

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

} // namespace

bool ConfigureDevices(wxWindow* parent, platman::DeviceStore& store) {
    wxDialog dialog(parent, wxID_ANY, "Configure Windows CE Platform Manager", wxDefaultPosition,
                    wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* list = new wxListBox(&dialog, wxID_ANY);
    FillList(*list, store);
    WidenToItems(*list, 180);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* add = new wxButton(&dialog, wxID_ANY, "&Add...");
    auto* edit = new wxButton(&dialog, wxID_ANY, "&Edit...");
    auto* remove = new wxButton(&dialog, wxID_ANY, "&Remove");
    for (auto* button : {add, edit, remove}) {
        buttons->Add(button, 0, wxBOTTOM | wxEXPAND, 6);
    }
    // The editor keeps an entry that could not be stored, or that would
    // replace another device, open with what was typed.
    auto put = [&](const platman::DeviceEntry& entry, const std::string& replacing) {
        const auto edited = EditDevice(&dialog, entry, [&](const platman::DeviceEntry& typed) {
            if (typed.name != replacing && store.Find(typed.name) != nullptr) {
                return "A device named \"" + typed.name + "\" is in the store already.";
            }
            return platman::DeviceStore::Problem(typed);
        });
        if (!edited) {
            return;
        }
        if (!replacing.empty() && replacing != edited->name) {
            store.Remove(replacing);
        }
        store.Put(*edited);
        FillList(*list, store);
    };
    add->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { put(platman::DeviceEntry{}, ""); });
    edit->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        const int index = list->GetSelection();
        if (index != wxNOT_FOUND) {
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
    sizer->Add(new wxStaticText(&dialog, wxID_ANY,
                                "Built-in emulated devices that the store does not name are "
                                "offered as well."),
               0, wxLEFT | wxRIGHT, 10);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent();
    return dialog.ShowModal() == wxID_OK;
}

bool LoadDeviceStore(wxWindow* parent, link::PlatmanFactory& factory, platman::DeviceStore& store) {
    std::string error;
    if (platman::Failed(platman::LoadDeviceStore(factory.Setup(), &store, &error))) {
        wxMessageBox(wxString::FromUTF8("The device store cannot be read: " + error),
                     link::kApplicationName, wxOK | wxICON_ERROR, parent);
        return false;
    }
    return true;
}

} // namespace kinglet::monitor
