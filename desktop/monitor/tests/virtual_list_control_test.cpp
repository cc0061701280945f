/*
 * Exercises a list control that keeps rows as record pointers and asks a callback for the cell
 * texts. The fixture fills five rows with one-letter records in the order e, a, d, b, c, so a row
 * can be recognised by its letter after it has moved. Tests then delete, insert and sort rows and
 * check where the selection went. The last one removes the control before its window and reads a
 * cell in between.
 */
#include "virtual_list_control.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

namespace kinglet::monitor {
namespace {

struct ListFixture : ::testing::Test {
    ListFixture() : frame(new wxFrame(nullptr, wxID_ANY, "list")), list(frame) {
        list.SetCellTextSource([this](int row, int position) {
            // The text is the record's letter and the column position, as in "b1" for row 3,
            // column 1. The record is looked up by its current row, so the text stays right after
            // a sort.
            return std::u16string(1, static_cast<char16_t>(Letter(list.RowDataAt(row)))) +
                   static_cast<char16_t>(u'0' + position);
        });
        const char letters[] = {'e', 'a', 'd', 'b', 'c'};
        for (int i = 0; i < 5; ++i) {
            records[i].bytes = std::make_unique<uint8_t[]>(1);
            records[i].bytes[0] = static_cast<uint8_t>(letters[i]);
            list.InsertRow(list.RowCount(), &records[i]);
        }
    }
    ~ListFixture() override { frame->Destroy(); }

    std::u16string Text(int row, int column) {
        return FromWx(list.Window()->GetItemText(row, column));
    }

    static char Letter(lists::RowData row) { return static_cast<char>(row->bytes[0]); }

    // The order of these members matters: the list is built with the frame and points into the
    // records, so both have to come before it.
    lists::RecordEntry records[5];
    wxFrame* frame;
    VirtualListControl list;
};

TEST_F(ListFixture, TextsComeFromTheSourceForEachCell) {
    list.InsertColumn(0, u"Name", 80);
    list.InsertColumn(1, u"Other", 80);
    EXPECT_EQ(list.ColumnCount(), 2);
    EXPECT_EQ(list.Window()->GetItemCount(), 5);
    EXPECT_EQ(Text(0, 0), u"e0");
    EXPECT_EQ(Text(3, 1), u"b1");
}

TEST_F(ListFixture, SelectionFollowsItsRecordThroughDeleteInsertAndSort) {
    list.SetRowSelected(2, true); // 'd'
    ASSERT_EQ(list.SelectedRow(), 2);
    // The record 'd' moves from row 2 to 1, back to 2 with the insert at 0, and to 3 once sorted
    // as a, b, c, d, e.
    list.DeleteRow(0); // 'e' vanished
    EXPECT_EQ(list.SelectedRow(), 1);
    EXPECT_EQ(Letter(list.RowDataAt(1)), 'd');
    list.InsertRow(0, &records[0]);
    EXPECT_EQ(Letter(list.RowDataAt(list.SelectedRow())), 'd');
    list.SortRows([](lists::RowData a, lists::RowData b) { return Letter(a) - Letter(b); });
    EXPECT_EQ(Letter(list.RowDataAt(0)), 'a');
    EXPECT_EQ(Letter(list.RowDataAt(4)), 'e');
    EXPECT_EQ(list.SelectedRow(), 3);
}

TEST_F(ListFixture, DeletingTheSelectedRowLeavesNoSelection) {
    list.SetRowSelected(1, true);
    list.DeleteRow(1);
    EXPECT_EQ(list.SelectedRow(), -1);
    EXPECT_EQ(list.RowCount(), 4);
    list.DeleteAllRows();
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(list.Window()->GetItemCount(), 0);
}

} // namespace
} // namespace kinglet::monitor

namespace kinglet::monitor {
namespace {

// The pane's view (and with it the control) goes before the frame destroys
// the list window; a repaint in between must find no control.
TEST(VirtualListWindow, OutlivesItsControlWithoutTouchingIt) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list");
    auto control = std::make_unique<VirtualListControl>(frame);
    control->SetCellTextSource([](int, int) { return std::u16string(u"cell"); });
    control->InsertColumn(0, u"Name", 80);
    lists::RecordEntry* none = nullptr;
    control->InsertRow(0, none);
    wxListCtrl* window = control->Window();
    EXPECT_EQ(window->GetItemText(0, 0), "cell");
    // The window belongs to the frame and lives on without the control, so the text has to come
    // back empty instead of from the source that is gone.
    control.reset();
    EXPECT_EQ(window->GetItemText(0, 0), "");
    frame->Destroy();
}

} // namespace
} // namespace kinglet::monitor
