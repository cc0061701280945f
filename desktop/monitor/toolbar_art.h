#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

// The toolbar's eleven 32 x 32 pictures, drawn by the program itself, and the
// grey form the toolbar shows until the mouse is over a button.
namespace kinglet::monitor {

inline constexpr int kToolbarImageSize = 32;

// Picture number of the process list's row icon (not a toolbar command).
inline constexpr int kProcessPicture = 1;

// The colour picture of a toolbar command (a View, Refresh, Auto Update,
// Select Columns, Connect or Crack Address command).
wxImage DrawToolbarImage(int command);

// Every pixel's red, green and blue become their integer mean; alpha is kept.
wxImage GreyToolbarImage(const wxImage& colour);

} // namespace kinglet::monitor
