// The hex editor window over its model: the edit menu's rules, the clipboard
// forms, painting and scrolling of a real region-sized buffer.
#include "hex_edit_control.h"

#include <gtest/gtest.h>
#include <numeric>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/menu.h>

namespace kinglet::tools {
namespace {

// Gives each test a fresh control of 16-byte rows in a frame that is really shown, because the
// visible row count and the scroll bar depend on a laid-out window.
class HexEditControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "hex", wxDefaultPosition, wxSize(700, 300));
        control = new HexEditControl(frame, wxID_ANY, wxDefaultPosition, wxSize(680, 260));
        control->SetRowWidth(16);
        frame->Show();
        wxYield();
    }
    // Destroying the frame destroys the control with it.
    void TearDown() override { frame->Destroy(); }
    // Sends the menu command straight to the control, so no menu has to be opened.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        control->ProcessWindowEvent(event);
    }
    bool MenuEnabled(int id) {
        // The menu is built anew for each question, so its enabled items reflect the control's
        // state at that moment.
        std::unique_ptr<wxMenu> menu(control->CreateEditMenu());
        return menu->IsEnabled(id);
    }
    std::vector<uint8_t> Data() const {
        return {control->Model().Data().begin(), control->Model().Data().end()};
    }

    wxFrame* frame = nullptr;
    HexEditControl* control = nullptr;
};

TEST_F(HexEditControlTest, EditMenuFollowsTheSelectionAndTheEditHistory) {
    control->SetData({1, 2, 3, 4});
    EXPECT_FALSE(MenuEnabled(wxID_UNDO));
    EXPECT_FALSE(MenuEnabled(wxID_COPY));
    EXPECT_FALSE(MenuEnabled(wxID_CUT));
    EXPECT_TRUE(MenuEnabled(wxID_SELECTALL));
    Command(wxID_SELECTALL);
    EXPECT_TRUE(MenuEnabled(wxID_COPY));
    EXPECT_TRUE(MenuEnabled(wxID_DELETE));
    Command(wxID_DELETE);
    EXPECT_TRUE(Data().empty());
    EXPECT_TRUE(MenuEnabled(wxID_UNDO));
    Command(wxID_UNDO);
    EXPECT_EQ(Data(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(HexEditControlTest, CopyPutsBothFormsAndPasteWritesTheBytesBack) {
    control->SetData({0x41, 0x00, 0xFF});
    Command(wxID_SELECTALL);
    Command(wxID_COPY);
    {
        // The locker keeps the clipboard open just for this block; the paste below has to open it
        // again.
        wxClipboardLocker locker;
        // The locker offers only operator!, hence the double negation.
        ASSERT_FALSE(!locker);
        EXPECT_TRUE(wxTheClipboard->IsSupported(wxDataFormat("BinaryData")));
        wxTextDataObject text;
        ASSERT_TRUE(wxTheClipboard->GetData(text));
        EXPECT_EQ(text.GetText(), "41 00 FF");
    }
    control->SetData(std::vector<uint8_t>(5, 0x11));
    // Pasting at offset 1 overwrites offsets 1 to 3 and inserts nothing, so the length stays 5.
    control->GoTo(1);
    EXPECT_TRUE(MenuEnabled(wxID_PASTE));
    Command(wxID_PASTE);
    EXPECT_EQ(Data(), (std::vector<uint8_t>{0x11, 0x41, 0x00, 0xFF, 0x11}));
    Command(wxID_UNDO);
    EXPECT_EQ(Data(), std::vector<uint8_t>(5, 0x11));
}

TEST_F(HexEditControlTest, ALargeRegionPaintsAndScrollsWithinItsRows) {
    std::vector<uint8_t> bytes(0x10000);
    // The uint8_t counter wraps after 0xFF, so the values 0 to 255 repeat 256 times.
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    control->SetData(std::move(bytes));
    control->SetAddressBase(0x2A0000);
    control->Refresh();
    control->Update();
    const int rows = control->Model().VisibleRows();
    EXPECT_GT(rows, 3);
    // 0x10000 bytes in rows of 16 make 0x1000 rows.
    EXPECT_EQ(control->GetScrollRange(wxVERTICAL), 0x1000);
    EXPECT_EQ(control->GetScrollThumb(wxVERTICAL), rows);
    control->GoTo(0xFFFF);
    // The last byte scrolls the view no further than a full last page. Top counts bytes and the
    // scroll position counts rows: with 15 visible rows they are 65296 and 4081.
    EXPECT_EQ(control->Model().Top(), (0x1000 - rows) * 16);
    EXPECT_EQ(control->GetScrollPos(wxVERTICAL), 0x1000 - rows);
    control->Update();
}

} // namespace
} // namespace kinglet::tools
