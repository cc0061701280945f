/*
 * Shows a copied memory region in a modal hex editor and lets the bytes be saved to a file. The
 * region is moved from ShowMemoryEditor through the constructor into the editor's model, and
 * SaveAs takes the bytes from that model, not from the region. The dialog itself keeps just the
 * start address, for the suggested file name.
 */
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

} // namespace

MemoryEditorDialog::MemoryEditorDialog(wxWindow* parent, MemoryRegionCopy region)
    : wxDialog(parent, wxID_ANY, "Edit Memory", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_start(region.start) {
    // The dialog is the parent of its controls and destroys them with itself, so nothing here
    // deletes them.
    m_editor = new HexEditControl(this, wxID_ANY, wxDefaultPosition, wxSize(640, 360));
    m_editor->SetName("hexedit");
    m_editor->SetRowWidth(16);
    m_editor->SetAddressBase(region.start);
    if (region.read) {
        m_editor->SetData(std::move(region.bytes));
    }
    m_editor->GoTo(0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* write = new wxButton(this, wxID_ANY, "Write");
    write->Disable(); // the link has no memory write
    auto* saveAs = new wxButton(this, wxID_SAVEAS, "Save As...");
    // Decided once, from the size at opening: after a failed read there is nothing to save.
    saveAs->Enable(m_editor->Model().Size() > 0);
    saveAs->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveAs(); });
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 8);
    buttons->Add(write, 0, wxRIGHT, 8);
    buttons->Add(saveAs, 0);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_editor, 1, wxALL | wxEXPAND, 8);
    sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(sizer);
    // There is no Cancel button, so Escape is made to act as OK.
    SetEscapeId(wxID_OK);
    m_editor->SetFocus();
}

void MemoryEditorDialog::SaveAs() {
    // The start address is padded to eight hex digits: 0x2A0000 suggests memory-002A0000.bin.
    wxFileDialog dialog(
        this, "Save As", wxEmptyString, wxString::Format("memory-%08X.bin", m_start),
        "Binary files (*.bin)|*.bin|All files|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    if (!SaveBytes(dialog.GetPath(), m_editor->Model().Data())) {
        wxMessageBox("Could not write " + dialog.GetPath(), "Windows CE Kinglet Monitor",
                     wxOK | wxICON_ERROR, this);
    }
}

void ShowMemoryEditor(wxWindow* parent, MemoryRegionCopy region) {
    MemoryEditorDialog dialog(parent, std::move(region));
    dialog.ShowModal();
}

} // namespace kinglet::tools
