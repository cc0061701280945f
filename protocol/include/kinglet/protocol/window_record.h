// Window records of CMD_LIST_WINDOWS, sent depth first.
#pragma once

#include "kinglet/protocol/record.h"

namespace kinglet::protocol {

// The offsets are written out by hand and leave no gaps: WindowText at 12 holds 256 units, or 512
// bytes, so WindowProc follows at 524, and ClassName at 584 reaches to 1096 in the same way.
// Unused1138 fills the two bytes after the 16-bit ClassAtom, which keeps ParentWindow on a
// four-byte boundary at 1140. The rectangle edges are signed, so that a window lying partly left
// of or above the origin keeps its negative coordinates.
#define KINGLET_WINDOW_FIELDS(F)                                                                   \
    F(RecordSize, U32, 0)                                                                          \
    F(WindowHandle, U32, 4)                                                                        \
    F(OwnerThreadId, U32, 8)                                                                       \
    F(WindowText, Text, 12, 256)                                                                   \
    F(WindowProc, U32, 524)                                                                        \
    F(Style, U32, 528)                                                                             \
    F(ExStyle, U32, 532)                                                                           \
    F(Instance, U32, 536)                                                                          \
    F(WindowId, U32, 540)                                                                          \
    F(UserData, U32, 544)                                                                          \
    F(WindowLeft, I32, 548)                                                                        \
    F(WindowTop, I32, 552)                                                                         \
    F(WindowRight, I32, 556)                                                                       \
    F(WindowBottom, I32, 560)                                                                      \
    F(ClientLeft, I32, 564)                                                                        \
    F(ClientTop, I32, 568)                                                                         \
    F(ClientRight, I32, 572)                                                                       \
    F(ClientBottom, I32, 576)                                                                      \
    F(Status, U32, 580)                                                                            \
    F(ClassName, Text, 584, 256)                                                                   \
    F(ClassProc, U32, 1096)                                                                        \
    F(ClassStyle, U32, 1100)                                                                       \
    F(MenuName, U32, 1104)                                                                         \
    F(ClassModule, U32, 1108)                                                                      \
    F(ClassSmallIcon, U32, 1112)                                                                   \
    F(ClassIcon, U32, 1116)                                                                        \
    F(ClassCursor, U32, 1120)                                                                      \
    F(ClassBackground, U32, 1124)                                                                  \
    F(WindowExtraBytes, U32, 1128)                                                                 \
    F(ClassExtraBytes, U32, 1132)                                                                  \
    F(ClassAtom, U16, 1136)                                                                        \
    F(Unused1138, U16, 1138)                                                                       \
    F(ParentWindow, U32, 1140)                                                                     \
    F(IsTopLevel, U32, 1144)                                                                       \
    F(TreeLevel, I32, 1148)

// TreeLevel at 1148 is the last word and ends the record at 1152. RecordSize doubles as the end
// marker: a fresh WindowRecord is all zero and so reads as the end of the list until RecordSize is
// set to something else. In the end record the other fields are undefined, so a reader checks
// IsEndOfList() first.
KINGLET_RECORD(Window, 1152, kFirstWordZero, KINGLET_WINDOW_FIELDS);

// Bits of the Status field.
inline constexpr uint32_t kWindowVisible = 1;
// The Status bits combine, so test them with a mask and not by comparing the whole word: a window
// that is visible and enabled but not Unicode has 1 + 2 = 3.
inline constexpr uint32_t kWindowEnabled = 2;
// With all three bits set Status is 7.
inline constexpr uint32_t kWindowUnicode = 4;

// The longest window text a record carries (its field holds a NUL as well).
inline constexpr uint32_t kMaxWindowTextLength = 255;

} // namespace kinglet::protocol
