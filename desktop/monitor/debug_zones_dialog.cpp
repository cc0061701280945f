/*
 * Builds a modal dialog of checkboxes from a DebugZoneSettings and writes the boxes back to it
 * after OK. OpenDebugZones hands the dialog to EditDebugZones as a callback, which receives the
 * settings and returns whether the user confirmed. Single clicks stay in the boxes until OK, while
 * the two bulk buttons change the settings and then redraw the boxes from them.
 */
#include "debug_zones_dialog.h"

#include "kinglet/debug_zones/debug_zone_edit.h"
#include "kinglet/debug_zones/link_debug_zone_requests.h"

#include <array>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace kinglet::monitor {

namespace dz = kinglet::debug_zones;

bool ShowDebugZonesDialog(wxWindow* parent, dz::DebugZoneSettings& settings) {
    wxDialog dialog(parent, wxID_ANY, wxString::FromUTF8(settings.Caption()));
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, &dialog, "Static");
    // Eight rows of two columns give room for 16 boxes; counting from 0, zone 5 lands in row 2,
    // column 1.
    auto* grid = new wxGridSizer(8, 2, 4, 16);
    std::array<wxCheckBox*, dz::kZoneCount> boxes{};
    // The grid fills row by row: zone 0 top left, zone 1 top right, and so on.
    for (uint32_t zone = 0; zone < dz::kZoneCount; ++zone) {
        boxes[zone] = new wxCheckBox(group->GetStaticBox(), wxID_ANY,
                                     wxString::FromUTF8(settings.ZoneName(zone)));
        boxes[zone]->SetValue(settings.Checked(zone));
        grid->Add(boxes[zone]);
    }
    group->Add(grid, 0, wxALL, 8);
    column->Add(group, 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* selectAll = new wxButton(&dialog, wxID_ANY, "Select All");
    auto* clearAll = new wxButton(&dialog, wxID_ANY, "Clear All");
    buttons->Add(selectAll, 0, wxRIGHT, 6);
    buttons->Add(clearAll, 0, wxRIGHT, 18);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(&dialog, wxID_OK, "OK"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(&dialog, wxID_CANCEL, "Cancel"));
    column->Add(buttons, 0, wxEXPAND | wxALL, 8);
    dialog.SetSizerAndFit(column);

    const auto showAll = [&](bool checked) {
        // The bulk change reaches settings at once, not on OK, so a caller must go by the return
        // value. The boxes are then read back from the model instead of being set to checked.
        checked ? settings.SelectAll() : settings.ClearAll();
        for (uint32_t zone = 0; zone < dz::kZoneCount; ++zone) {
            boxes[zone]->SetValue(settings.Checked(zone));
        }
    };
    selectAll->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { showAll(true); });
    clearAll->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { showAll(false); });
    dialog.CentreOnParent();
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    // The child windows live until dialog is destroyed, so the boxes can still be read after
    // ShowModal returns.
    for (uint32_t zone = 0; zone < dz::kZoneCount; ++zone) {
        settings.SetChecked(zone, boxes[zone]->GetValue());
    }
    return true;
}

void OpenDebugZones(wxWindow* parent, dz::ZoneTarget target, uint32_t id) {
    // requests is local, so EditDebugZones must be done with it when it returns.
    dz::LinkDebugZoneRequests requests;
    dz::EditDebugZones(requests, target, id, [parent](dz::DebugZoneSettings& settings) {
        return ShowDebugZonesDialog(parent, settings);
    });
}

} // namespace kinglet::monitor
