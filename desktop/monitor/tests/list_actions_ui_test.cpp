// The wx pieces of the list actions on a real display: the context popups
// built from menu 139 and prepared through the menu port, the editable list
// control, and the list item tooltips.
#include "command_catalogue.h"
#include "context_menu.h"
#include "editable_list_ctrl.h"
#include "list_item_tips.h"

#include <gtest/gtest.h>
#include <optional>
#include <wx/frame.h>
#include <wx/listbox.h>

namespace kinglet::monitor {
namespace {

namespace actions = lists::actions;

// A shown frame as the parent for the controls under test. They are its children, so destroying
// the frame takes them with it and the tests need not delete them.
struct FrameFixture : ::testing::Test {
    FrameFixture()
        : frame(new wxFrame(nullptr, wxID_ANY, "actions", wxDefaultPosition, wxSize(400, 300))) {
        frame->Show();
    }
    ~FrameFixture() override { frame->Destroy(); }
    wxFrame* frame;
};

TEST(ContextMenu, PopupsOfMenu139AndTheirRebuildThroughThePort) {
    const actions::MenuEntry* process = actions::ContextPopupAt(actions::kProcessPopup);
    ASSERT_NE(process, nullptr);
    const auto menu = BuildPopup(*process);
    ASSERT_EQ(menu->GetMenuItemCount(), 5u);
    // The port works on the menu it is given, so changes made through it are read back from the
    // menu itself.
    WxMenuPopup port(*menu);
    EXPECT_EQ(port.ItemIdAt(0), actions::kCmdViewHeapMap);
    EXPECT_EQ(port.ItemIdAt(2), actions::kCmdTerminateProcess);
    EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabelText(), "Terminate");
    port.EnableItem(actions::kCmdCompactHeap, false);
    // The port takes catalogue commands, while direct calls on the wxMenu need the number that
    // ToToolkitId makes of them.
    EXPECT_FALSE(menu->IsEnabled(ToToolkitId(actions::kCmdCompactHeap)));
    EXPECT_TRUE(menu->IsEnabled(ToToolkitId(actions::kCmdTerminateProcess)));

    EXPECT_EQ(actions::ContextPopupAt(actions::kHeapPopup), nullptr);
    const auto handle = BuildPopup(*actions::ContextPopupAt(actions::kHandlePopup));
    wxMenu* details = handle->FindItemByPosition(0)->GetSubMenu();
    ASSERT_NE(details, nullptr);
    WxMenuPopup detailPort(*details);
    EXPECT_EQ(WxMenuPopup(*handle).ItemIdAt(0), -1) << "a popup entry has no command";
    EXPECT_EQ(detailPort.ItemIdAt(0), actions::kCmdObjectDetail);
    detailPort.RemoveAllItems();
    // An ampersand in a wx menu label normally marks the shortcut letter and is lost from
    // GetItemLabelText. The check below wants it back, so the port has to pass it on escaped.
    detailPort.AppendDisabledText(actions::kCmdObjectDetail, "AF: 2 & more");
    detailPort.AppendSeparator();
    detailPort.AppendDisabledText(actions::kCmdObjectDetail + 1, "Type: 1");
    ASSERT_EQ(details->GetMenuItemCount(), 3u);
    EXPECT_EQ(details->FindItemByPosition(0)->GetItemLabelText(), "AF: 2 & more");
    EXPECT_FALSE(details->FindItemByPosition(2)->IsEnabled());
    EXPECT_EQ(detailPort.ItemIdAt(0), actions::kCmdObjectDetail)
        << "rebuilt popups are found again";
}

TEST_F(FrameFixture, EditableListEditsInPlaceAndAddsRowsBelowTheLast) {
    auto* list = new CEditableListCtrl(frame, wxID_ANY);
    list->SetSize(0, 0, 400, 300);
    list->InsertColumn(0, "Device path", wxLIST_FORMAT_LEFT, 150);
    list->InsertColumn(1, "Host path", wxLIST_FORMAT_LEFT, 150);
    wxYield();
    // Row and column are -1 as no item is hit, and x then picks the column: 200 is past the first
    // column's width of 150, so the second is edited.
    list->Editing().OnDoubleClick(-1, -1, 200); // an empty list: a first row, second column
    ASSERT_EQ(list->GetItemCount(), 1);
    ASSERT_NE(list->Editor(), nullptr);
    EXPECT_TRUE(list->Editor()->IsShown());
    wxRect cell;
    list->GetSubItemRect(0, 1, cell);
    EXPECT_EQ(list->Editor()->GetSize().GetWidth(), 150 - 20);
    list->Editor()->ChangeValue("/srv/src");
    list->Editing().OnEditorEnter();
    EXPECT_FALSE(list->Editor()->IsShown());
    EXPECT_EQ(list->GetItemText(0, 1), "/srv/src");

    list->Editing().OnDoubleClick(0, 0, 10);
    list->Editor()->ChangeValue("dropped");
    // Escape closes the editor without storing its text, so the cell keeps the empty text it had.
    list->Editing().OnEditorEscape();
    EXPECT_EQ(list->GetItemText(0, 0), "");
    list->Editing().OnDoubleClick(-1, -1, 10); // the last row has text: a new row
    EXPECT_EQ(list->GetItemCount(), 2);
    list->Editing().OnEditorEscape();
    list->Editing().OnDoubleClick(-1, -1, 10); // the new row is blank: reused
    EXPECT_EQ(list->GetItemCount(), 2);
    list->Editing().OnEditorEscape();
    list->Editing().OnDeleteKey();
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), -1);
}

// A point of the list's client area over an item.
std::optional<wxPoint> PointOver(const wxListBox& list, int item) {
    // Walks down the client area a pixel at a time at x = 5 and asks the list which item is there,
    // so no row height has to be assumed. An item that is not in view gives nullopt.
    for (int y = 0; y < list.GetClientSize().GetHeight(); ++y) {
        if (list.HitTest(wxPoint(5, y)) == item) {
            return wxPoint(5, y);
        }
    }
    return std::nullopt;
}

TEST_F(FrameFixture, ListItemTipsShowOnlyCutOffItems) {
    // With 16 and 2 added, 100 becomes 118 and stays under 140, while 123 becomes 141 and passes
    // it by one.
    EXPECT_FALSE(ItemNeedsTip(100, 140, 16, 2));
    EXPECT_TRUE(ItemNeedsTip(123, 140, 16, 2));
    auto* list = new wxListBox(frame, wxID_ANY, wxDefaultPosition, wxSize(120, 100));
    list->Append("short");
    list->Append(wxString('W', 80));
    ListItemTips::Attach(*list);
    // A second Attach on the same list must do no harm: the tip checks below run on a list
    // attached twice.
    ListItemTips::Attach(*list);
    // Lets pending size and paint events be handled before HitTest is asked for points.
    for (int i = 0; i < 5; ++i) {
        wxYield();
    }
    const auto shortItem = PointOver(*list, 0);
    const auto longItem = PointOver(*list, 1);
    ASSERT_TRUE(shortItem && longItem);
    ListItemTips::OnPointerAt(*list, *shortItem);
    EXPECT_TRUE(ListItemTips::CurrentTip(*list).empty());
    ListItemTips::OnPointerAt(*list, *longItem);
    EXPECT_EQ(ListItemTips::CurrentTip(*list), wxString('W', 80));
    ListItemTips::OnPointerAt(*list, *shortItem);
    EXPECT_TRUE(ListItemTips::CurrentTip(*list).empty()) << "moving to a short item hides it";
}

} // namespace
} // namespace kinglet::monitor
