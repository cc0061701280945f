// The Debug Zones Settings dialog under the test display: its caption and
// boxes from the zone record, Select All, and the mask OK leaves.
#include "debug_zones_dialog.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>

namespace kinglet::monitor {
namespace {

// Builds a record whose zones are called "Zone 0", "Zone 1" and so on, the labels the test later
// searches for. The writes through ref land in record, which is what gets returned.
protocol::DebugZoneRecord ZoneRecord() {
    protocol::DebugZoneRecord record;
    protocol::DebugZoneRef ref = record.ref();
    ref.SetModuleName(u"DEVICE");
    for (uint32_t zone = 0; zone < debug_zones::kZoneCount; ++zone) {
        protocol::SetZoneName(ref, zone, u"Zone " + protocol::Utf8ToUtf16(std::to_string(zone)));
    }
    // The low half, 0x8001, switches on zones 0 and 15; bits 16 and 31 lie above the sixteen
    // zones.
    ref.SetZoneMask(0x80018001);
    return record;
}

wxDialog* OpenDialog() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
            return dialog;
        }
    }
    return nullptr;
}

TEST(DebugZonesDialog, BoxesInTwoColumnsSelectAllAndOk) {
    debug_zones::DebugZoneSettings settings(ZoneRecord());
    std::string caption;
    std::vector<wxPoint> places;
    bool checkedBefore = false;
    // ShowDebugZonesDialog blocks until the dialog closes, so the work on the open dialog is
    // queued first and runs from the modal event loop. The captured locals outlive that call.
    wxTheApp->CallAfter([&] {
        wxDialog* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr);
        caption = dialog->GetTitle().ToStdString();
        for (uint32_t zone = 0; zone < debug_zones::kZoneCount; ++zone) {
            auto* box = dynamic_cast<wxCheckBox*>(
                wxWindow::FindWindowByLabel("Zone " + std::to_string(zone), dialog));
            ASSERT_NE(box, nullptr) << zone;
            places.push_back(box->GetPosition());
            // Bit 15 of the mask is set, so this box has to be ticked before Select All touches
            // it.
            checkedBefore = checkedBefore || (zone == 15 && box->GetValue());
        }
        const std::filesystem::path shot =
            std::filesystem::path(KINGLET_GUI_ARTEFACTS) / "debug-zones-dialog-opened.png";
        std::filesystem::create_directories(shot.parent_path());
        std::system(("xwd -root -silent | convert xwd:- '" + shot.string() + "'").c_str());
        auto* selectAll =
            dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel("Select All", dialog));
        ASSERT_NE(selectAll, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, selectAll->GetId());
        click.SetEventObject(selectAll);
        // The handler runs inside this call, so the boxes are ticked before EndModal closes the
        // dialog.
        selectAll->ProcessWindowEvent(click);
        dialog->EndModal(wxID_OK);
    });
    ASSERT_TRUE(ShowDebugZonesDialog(nullptr, settings));
    EXPECT_EQ(caption, "DEVICE - Debug Zones Settings Dialog");
    EXPECT_TRUE(checkedBefore);
    ASSERT_EQ(places.size(), 16u);
    // Zone 5 is the right-hand box of the third row.
    EXPECT_EQ(places[5].y, places[4].y);
    EXPECT_GT(places[5].x, places[4].x);
    EXPECT_GT(places[4].y, places[2].y);
    EXPECT_EQ(places[4].x, places[0].x);
    // Sixteen ticked boxes give 0xFFFF: the two bits set above zone 15 do not come back in the new
    // mask.
    EXPECT_EQ(settings.NewMask(), 0xFFFFu);
    EXPECT_TRUE(settings.MaskChanged());
}

} // namespace
} // namespace kinglet::monitor
