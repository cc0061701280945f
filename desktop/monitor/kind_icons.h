#pragma once

#include <wx/bitmap.h>

// The 16 x 16 row icons of the list kinds, by their icon resource ids
// (137 process, 135 thread, 136 module, 159 handle, 142 window, 145 heap,
// 138 memory). An unknown id gives an empty transparent icon.
namespace kinglet::monitor {

wxBitmap KindIcon(int iconId);

} // namespace kinglet::monitor
