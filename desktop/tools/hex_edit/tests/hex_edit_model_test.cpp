// The hex editor's state machine: typing, keys, selection, insert and delete,
// paste and undo, scrolling.
#include "kinglet/tools/hex_edit_model.h"
#include "kinglet/tools/hex_rows.h"

#include <gtest/gtest.h>
#include <numeric>

namespace kinglet::tools {
namespace {

// Each byte holds its own offset, wrapping after 255, so the values left after an edit show which
// bytes moved or went away.
std::vector<uint8_t> Counting(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

// A model as the memory editor sets it up: 16 bytes a row, `rows` rows fit.
HexEditModel Editor(std::size_t size, int rows = 4) {
    HexEditModel model;
    model.SetRowWidth(16);
    model.SetWindowRows(rows);
    model.SetData(Counting(size));
    return model;
}

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) {
    return bytes;
}

// The first digit replaces the high half and moves to the low one; the second completes the byte
// and steps to the next: 0x00, 0x40, 0x41.
TEST(HexEditModel, TypingFourThenOneMakesTheFirstByteAnA) {
    HexEditModel model = Editor(16);
    EXPECT_EQ(model.Area(), HexArea::HexHigh);
    model.TypeCharacter(U'4', false);
    EXPECT_EQ(model.Data()[0], 0x40);
    EXPECT_EQ(model.Area(), HexArea::HexLow);
    model.TypeCharacter(U'1', false);
    EXPECT_EQ(model.Data()[0], 0x41);
    EXPECT_EQ(model.Caret(), 1);
    EXPECT_EQ(model.Area(), HexArea::HexHigh);
    // The dot is the untouched second byte, 0x01.
    EXPECT_EQ(FormatHexRow(model.Data(), 0, 16, 0).characters.substr(0, 2), "A.");
}

// Capital A and F are refused although they are hex digits. Each character gets a fresh model, so
// an earlier one cannot affect the result.
TEST(HexEditModel, OnlyDigitsAndLowerCaseLettersAreTypedInTheHexArea) {
    for (const char32_t refused : {U'A', U'F', U'g', U'x', U' ', U'\u00E9'}) {
        HexEditModel model = Editor(16);
        model.TypeCharacter(refused, false);
        EXPECT_EQ(std::vector<uint8_t>(model.Data().begin(), model.Data().end()), Counting(16));
        EXPECT_EQ(model.Caret(), 0);
        EXPECT_EQ(model.Area(), HexArea::HexHigh);
    }
    HexEditModel model = Editor(2);
    model.TypeCharacter(U'f', false);
    model.TypeCharacter(U'c', false);
    // The f gives 0xF0, and the c then fills the low half.
    EXPECT_EQ(model.Data()[0], 0xFC);
}

TEST(HexEditModel, TypingInTheCharacterAreaAndAtTheEnd) {
    HexEditModel model = Editor(2);
    // Tab leaves the hex digits for the characters, and a second Tab below goes back.
    model.KeyDown(HexKey::Tab, false, false);
    EXPECT_EQ(model.Area(), HexArea::Characters);
    model.TypeCharacter(U'K', false);
    model.TypeCharacter(U'\u0141', false); // low 8 bits: 0x41
    model.TypeCharacter(U'!', false);      // at the end: appended
    EXPECT_EQ(std::vector<uint8_t>(model.Data().begin(), model.Data().end()),
              Bytes({'K', 0x41, '!'}));
    model.KeyDown(HexKey::Tab, false, false);
    model.TypeCharacter(U'7', false); // hex area at the end: a zero byte, then the digit
    EXPECT_EQ(model.Size(), 4);
    // Only the high digit has been typed, so the low half is still the zero of the appended byte.
    EXPECT_EQ(model.Data()[3], 0x70);
}

TEST(HexEditModel, InsertWithoutASelectionAddsOneZeroByteAtTheCaret) {
    HexEditModel model = Editor(4);
    model.KeyDown(HexKey::Right, false, false);
    model.KeyDown(HexKey::Right, false, false); // byte 1, high digit
    model.KeyDown(HexKey::Insert, false, false);
    // The first zero is the old byte 0 and the second is the inserted one; the old byte 1 has
    // moved to offset 2.
    EXPECT_EQ(std::vector<uint8_t>(model.Data().begin(), model.Data().end()),
              Bytes({0, 0, 1, 2, 3}));
    EXPECT_EQ(model.Caret(), 1);

    // With a selection: as many zero bytes as it is long.
    model.KeyDown(HexKey::Right, true, false);
    model.KeyDown(HexKey::Right, true, false);
    model.KeyDown(HexKey::Right, true, false);
    model.KeyDown(HexKey::Right, true, false);
    // Four steps of one digit each cross bytes 1 and 2; the end of a range is exclusive.
    ASSERT_EQ(model.Selection(), (HexRange{1, 3}));
    model.KeyDown(HexKey::Insert, false, false);
    // Five bytes plus two zeros for the two selected ones; the selection is not replaced.
    EXPECT_EQ(model.Size(), 7);
    EXPECT_FALSE(model.Selection());
}

TEST(HexEditModel, HomeAndEndWithAndWithoutCtrl) {
    // A hundred bytes make seven rows, the last one holding offsets 96 to 99, and two rows fit in
    // the window.
    HexEditModel model = Editor(100, 2);
    model.GoTo(53);
    EXPECT_EQ(model.Top(), 32); // scrolled so that row 3 is the last visible one
    model.KeyDown(HexKey::End, false, false);
    EXPECT_EQ(model.Caret(), 63); // last byte of the caret's row
    model.KeyDown(HexKey::Home, false, false);
    EXPECT_EQ(model.Caret(), 48);
    model.KeyDown(HexKey::End, false, true);
    // Ctrl+End stops on the last byte, not on the append position 100 behind it.
    EXPECT_EQ(model.Caret(), 99);
    // The last row is row 6, so with two rows visible the top one is row 5, at 5 * 16.
    EXPECT_EQ(model.Top(), 80);
    model.KeyDown(HexKey::End, false, false);
    EXPECT_EQ(model.Caret(), 99); // the last row is partial
    model.KeyDown(HexKey::Home, false, true);
    EXPECT_EQ(model.Caret(), 0);
    EXPECT_EQ(model.Top(), 0);
}

TEST(HexEditModel, ArrowsMoveByDigitRowAndPageAndStayInsideTheData) {
    HexEditModel model = Editor(40, 2);
    // At the very start Left and Up have nowhere to go and leave the caret in place.
    model.KeyDown(HexKey::Left, false, false);
    model.KeyDown(HexKey::Up, false, false);
    EXPECT_EQ(model.Caret(), 0);
    model.KeyDown(HexKey::Right, false, false);
    EXPECT_EQ(model.Area(), HexArea::HexLow);
    model.KeyDown(HexKey::Right, false, false);
    EXPECT_EQ(model.Caret(), 1);
    EXPECT_EQ(model.Area(), HexArea::HexHigh);
    // Left from a high digit goes to the low digit of the byte before, the reverse of the Right
    // above.
    model.KeyDown(HexKey::Left, false, false);
    EXPECT_EQ(model.Caret(), 0);
    EXPECT_EQ(model.Area(), HexArea::HexLow);
    model.KeyDown(HexKey::Down, false, false);
    model.KeyDown(HexKey::Down, false, false);
    EXPECT_EQ(model.Caret(), 32);
    // Offset 32 is in row 2, and two rows fit, so row 1 becomes the top.
    EXPECT_EQ(model.Top(), 16); // one row scrolled
    model.KeyDown(HexKey::Down, false, false);
    // From 32 a further row would be 48, beyond the 40 bytes, so Down does not move at all.
    EXPECT_EQ(model.Caret(), 32); // another row would pass the end
    // A page is the two visible rows, 32 bytes here.
    model.KeyDown(HexKey::PageUp, false, false);
    EXPECT_EQ(model.Caret(), 0);
    EXPECT_EQ(model.Top(), 0);
    model.KeyDown(HexKey::PageDown, false, false);
    EXPECT_EQ(model.Caret(), 32);
    model.KeyDown(HexKey::PageDown, false, false);
    // Unlike Down, PageDown is cut to the end: 64 becomes 40, the position behind the last byte.
    EXPECT_EQ(model.Caret(), 40); // the end, never beyond
}

TEST(HexEditModel, ShiftExtendsTheSelectionAndAPlainMoveClearsIt) {
    HexEditModel model = Editor(32);
    model.KeyDown(HexKey::Tab, false, false); // characters: one byte a step
    model.KeyDown(HexKey::Right, false, false);
    model.KeyDown(HexKey::Right, true, false);
    model.KeyDown(HexKey::Down, true, false);
    // The selection starts at 1, where the first Shift move began, and the caret went to 2 and
    // then to 18.
    EXPECT_EQ(model.Selection(), (HexRange{1, 18}));
    model.KeyDown(HexKey::Up, true, false);
    model.KeyDown(HexKey::Left, true, false);
    // The caret went back from 18 to 2 and then to 1; an empty range is reported as no selection.
    EXPECT_EQ(model.Selection(), std::nullopt); // back where Shift-moving began
    model.KeyDown(HexKey::Home, true, false);
    // The starting point is still 1 although the selection was empty in between, and the range is
    // ordered even with the caret before it.
    EXPECT_EQ(model.Selection(), (HexRange{0, 1}));
    model.KeyDown(HexKey::End, false, false);
    EXPECT_EQ(model.Selection(), std::nullopt);
}

TEST(HexEditModel, DeleteBackspaceAndCut) {
    HexEditModel model = Editor(6);
    // Without a selection Delete removes the byte at the caret, leaving 1 to 5.
    model.KeyDown(HexKey::Delete, false, false);
    // Two digit steps bring the caret to the second byte, so the backspace removes the value 1
    // before it.
    model.KeyDown(HexKey::Right, false, false);
    model.KeyDown(HexKey::Right, false, false);
    model.TypeCharacter(8, false); // backspace: the byte before the caret
    EXPECT_EQ(std::vector<uint8_t>(model.Data().begin(), model.Data().end()), Bytes({2, 3, 4, 5}));
    model.KeyDown(HexKey::Tab, false, false);
    // Two steps in the character area select two whole bytes, the values 2 and 3.
    model.KeyDown(HexKey::Right, true, false);
    model.KeyDown(HexKey::Right, true, false);
    model.TypeCharacter(U'x', true); // Ctrl+X deletes the selection
    EXPECT_EQ(std::vector<uint8_t>(model.Data().begin(), model.Data().end()), Bytes({4, 5}));
    model.TypeCharacter(U'v', true); // without the clipboard nothing changes
    // Tab switches areas as a key; as a typed character it must not write a byte 0x09.
    model.TypeCharacter(U'\t', false);
    EXPECT_EQ(model.Size(), 2);
}

// Read-only blocks changes but not movement or selection, so copying stays possible.
TEST(HexEditModel, ReadOnlyRefusesEveryEdit) {
    HexEditModel model = Editor(4);
    model.SetReadOnly(true);
    model.TypeCharacter(U'4', false);
    model.KeyDown(HexKey::Insert, false, false);
    model.KeyDown(HexKey::Delete, false, false);
    const uint8_t bytes[] = {9, 9};
    model.Paste(bytes);
    // Selects the first byte, so that DeleteSelection has something it could remove.
    model.KeyDown(HexKey::Right, true, false);
    model.KeyDown(HexKey::Right, true, false);
    model.DeleteSelection();
    EXPECT_EQ(std::vector<uint8_t>(model.Data().begin(), model.Data().end()), Counting(4));
    EXPECT_TRUE(model.CanCopy());
    EXPECT_FALSE(model.CanCut());
    EXPECT_FALSE(model.CanPaste(true));
}

TEST(HexEditModel, CopyThenPasteWritesTheBytesOverTheCaretAndUndoTakesItBack) {
    HexEditModel model = Editor(8);
    model.KeyDown(HexKey::Tab, false, false);
    model.KeyDown(HexKey::Right, true, false);
    model.KeyDown(HexKey::Right, true, false);
    model.KeyDown(HexKey::Right, true, false);
    const std::vector<uint8_t> copied = model.SelectedBytes();
    EXPECT_EQ(copied, Bytes({0, 1, 2}));
    // Offset 6 leaves room for two of the three copied bytes, so the paste both overwrites and
    // appends.
    model.GoTo(6);
    model.Paste(copied); // two bytes over the data, one past its end
    EXPECT_EQ(std::vector<uint8_t>(model.Data().begin(), model.Data().end()),
              Bytes({0, 1, 2, 3, 4, 5, 0, 1, 2}));
    // The caret ends behind the last pasted byte, 6 + 3, which is also the new size.
    EXPECT_EQ(model.Caret(), 9);
    ASSERT_TRUE(model.CanUndo());
    // A single undo restores the two overwritten bytes, drops the appended one and puts the caret
    // back.
    model.Undo();
    EXPECT_EQ(std::vector<uint8_t>(model.Data().begin(), model.Data().end()), Counting(8));
    EXPECT_EQ(model.Caret(), 6);
    EXPECT_FALSE(model.CanUndo());
}

// Each entry must be undone by one call, even where it takes several steps: the two digits of a
// typed byte count as one edit, and so do an appended byte and its first digit.
TEST(HexEditModel, UndoTakesBackTheLastEditOfEachKind) {
    const struct {
        const char* what;
        void (*edit)(HexEditModel&);
    } edits[] = {
        {"typed byte",
         [](HexEditModel& m) { m.TypeCharacter(U'4', false), m.TypeCharacter(U'1', false); }},
        {"insert", [](HexEditModel& m) { m.KeyDown(HexKey::Insert, false, false); }},
        {"delete", [](HexEditModel& m) { m.KeyDown(HexKey::Delete, false, false); }},
        {"select all and cut", [](HexEditModel& m) { m.SelectAll(), m.TypeCharacter(U'x', true); }},
        {"append", [](HexEditModel& m) { m.GoTo(5), m.TypeCharacter(U'e', false); }},
    };
    for (const auto& e : edits) {
        HexEditModel model = Editor(5);
        e.edit(model);
        // Makes sure that the edit changed something; otherwise the check after Undo would pass
        // without proving anything.
        EXPECT_NE(std::vector<uint8_t>(model.Data().begin(), model.Data().end()), Counting(5))
            << e.what;
        model.Undo();
        EXPECT_EQ(std::vector<uint8_t>(model.Data().begin(), model.Data().end()), Counting(5))
            << e.what;
    }
}

TEST(HexEditModel, VisibleRowsFollowTheDataWhenItIsShorterThanTheWindow) {
    HexEditModel model = Editor(16, 10);
    EXPECT_EQ(model.VisibleRows(), 1); // a 16-byte region is one row of 16
    EXPECT_FALSE(model.PartialLastRow());
    model.SetData(Counting(30));
    // Thirty bytes are one full row and one of 14.
    EXPECT_EQ(model.VisibleRows(), 2);
    EXPECT_TRUE(model.PartialLastRow());
    model.SetData(Counting(1000));
    EXPECT_EQ(model.VisibleRows(), 10);
    // 62 full rows hold 992 bytes, and the remaining 8 take one more; the window still limits the
    // visible rows to 10.
    EXPECT_EQ(model.TotalRows(), 63);
}

TEST(HexEditModel, ScrollingForwardCarriesTheCaretAndBackLeavesIt) {
    HexEditModel model = Editor(256, 4);
    model.GoTo(3);
    model.ScrollRows(2);
    EXPECT_EQ(model.Top(), 32);
    // The caret moves by the same two rows as the view, 3 + 32, and so keeps its column.
    EXPECT_EQ(model.Caret(), 35);
    model.ScrollRows(-1);
    EXPECT_EQ(model.Top(), 16);
    // Row 2, where the caret stands, is still among the visible rows 1 to 4.
    EXPECT_EQ(model.Caret(), 35);
    model.ScrollToRow(1000);
    // 256 bytes are 16 rows and four fit, so the last possible top is row 12, at 12 * 16.
    EXPECT_EQ(model.Top(), 192); // the last page
}

TEST(HexEditModel, ClicksAndDragsSelectWholeBytes) {
    HexEditModel model = Editor(64);
    model.Click({5, HexArea::HexLow}, false);
    EXPECT_EQ(model.Caret(), 5);
    EXPECT_EQ(model.Area(), HexArea::HexLow);
    model.DragTo({9, HexArea::HexHigh});
    // Both the clicked byte and the byte under the pointer are included, hence the exclusive end
    // 10.
    EXPECT_EQ(model.Selection(), (HexRange{5, 10}));
    model.DragTo({2, HexArea::HexHigh});
    // Dragging back past the start keeps byte 5 selected, so the range ends at 6 and not at 5.
    EXPECT_EQ(model.Selection(), (HexRange{2, 6}));
    model.EndDrag();
    model.DragTo({40, HexArea::HexHigh}); // no longer dragging
    EXPECT_EQ(model.Selection(), (HexRange{2, 6}));
    model.Click({20, HexArea::Characters}, true); // Shift: from the caret to the byte
    // The backward drag left the caret at 2, and the clicked byte 20 is included.
    EXPECT_EQ(model.Selection(), (HexRange{2, 21}));
    model.Click({0, HexArea::Address}, false);
    // With the caret in the address column there is no selecting of all bytes.
    EXPECT_FALSE(model.CanSelectAll());
}

TEST(HexEditModel, DetachGivesTheBytesBack) {
    HexEditModel model = Editor(3);
    model.TypeCharacter(U'9', false);
    // Only the high digit was typed before detaching, and that half-finished byte is part of the
    // result.
    EXPECT_EQ(model.DetachData(), Bytes({0x90, 1, 2}));
    // Detaching leaves the model empty and drops its undo history along with the bytes.
    EXPECT_EQ(model.Size(), 0);
    EXPECT_FALSE(model.CanUndo());
}

} // namespace
} // namespace kinglet::tools
