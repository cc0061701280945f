// The main window's place on the screen: its position, the size of its client
// area and the height of the process pane. It is kept in a section of its own
// beside the "Common" settings, and brought onto the screen when the window
// opens.
#pragma once

#include "kinglet/profile/profile_store.h"

#include <cstdint>

namespace kinglet::shell {

struct WindowPlacement {
    bool positioned = false; // "Left" and "Top" were stored
    int32_t left = 0;        // "Left": the window's outer left edge, screen pixels
    int32_t top = 0;         // "Top": its outer top edge
    int32_t width = 0;       // "Width": of the client area; 0 when never stored
    int32_t height = 0;      // "Height": of the client area; 0 when never stored
    int32_t splitter = 0;    // "Splitter": the process pane's height; 0 when never stored
};

namespace placement_keys {
inline constexpr char kSection[] = "Main Window";
inline constexpr char kLeft[] = "Left";
inline constexpr char kTop[] = "Top";
inline constexpr char kWidth[] = "Width";
inline constexpr char kHeight[] = "Height";
inline constexpr char kSplitter[] = "Splitter";
} // namespace placement_keys

// Reads what the store holds; a value it lacks stays as never stored.
void LoadWindowPlacement(ProfileStore& store, WindowPlacement& placement);

// Writes the values that are known (a size or a pane height of 0, or a
// position never taken, are left out). False when a write failed.
bool SaveWindowPlacement(ProfileStore& store, const WindowPlacement& placement);

struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
};

struct ScreenArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What the window opens with on the screen area: the stored client size (the
// default one when none was stored) no larger than the area leaves beside the
// window's frame (`frame`: outer size less client size) and no smaller than
// `minimum`; a stored position moved just far enough for the whole window to
// lie on the area. Without a stored position the window manager places the
// window. The pane height is left to FitSplitter.
WindowPlacement FitToScreen(const WindowPlacement& stored, const ScreenArea& area,
                            ScreenSize defaultClient, ScreenSize minimum, ScreenSize frame);

// The process pane's height in a client area of that height: the stored one
// (the default when none) kept `minimumPane` pixels away from either edge.
int32_t FitSplitter(int32_t stored, int32_t clientHeight, int32_t defaultHeight,
                    int32_t minimumPane);

} // namespace kinglet::shell
