#include "memory_editor_window.h"

#include "hex_edit_control.h"

#include <fstream>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace kinglet::tools {

namespace {

bool SaveBytes(const wxString& path, std::span<const uint8_t> bytes) {
    std::ofstream file(path.fn_str(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

void SaveAs(wxWindow* parent, const HexEditControl& editor, uint32_t start) {
    wxFileDialog dialog(
        parent, "Save As", wxEmptyString, wxString::Format("memory-%08X.bin", start),
        "Binary files (*.bin)|*.bin|All files|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    if (!SaveBytes(dialog.GetPath(), editor.Model().Data())) {
        wxMessageBox("Could not write " + dialog.GetPath(), "Windows CE Kinglet Monitor",
                     wxOK | wxICON_ERROR, parent);
    }
}

} // namespace

void ShowMemoryEditor(wxWindow* parent, MemoryRegionCopy region) {
    wxDialog dialog(parent, wxID_ANY, "Edit Memory", wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* editor = new HexEditControl(&dialog, wxID_ANY, wxDefaultPosition, wxSize(640, 360));
    editor->SetName("hexedit");
    editor->SetRowWidth(16);
    editor->SetAddressBase(region.start);
    if (region.read) {
        editor->SetData(std::move(region.bytes));
    }
    editor->GoTo(0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(&dialog, wxID_OK, "OK");
    auto* write = new wxButton(&dialog, wxID_ANY, "Write");
    write->Disable(); // the link has no memory write
    auto* saveAs = new wxButton(&dialog, wxID_SAVEAS, "Save As...");
    saveAs->Enable(editor->Model().Size() > 0);
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(write, 0, wxRIGHT, 8);
    buttons->Add(saveAs, 0);
    saveAs->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { SaveAs(&dialog, *editor, region.start); });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(editor, 1, wxALL | wxEXPAND, 8);
    sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    dialog.SetSizerAndFit(sizer);
    dialog.SetEscapeId(wxID_OK);
    editor->SetFocus();
    dialog.ShowModal();
}

} // namespace kinglet::tools
