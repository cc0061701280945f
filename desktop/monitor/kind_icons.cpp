#include "kind_icons.h"

#include "command_ids.h"
#include "toolbar_art.h"

namespace kinglet::monitor {
namespace {

// The row icons are the toolbar pictures of the matching View commands; the
// process icon is a picture of its own.
int PictureFor(int iconId) {
    switch (iconId) {
    case 135:
        return ID_VIEW_THREADS;
    case 136:
        return ID_VIEW_MODULES;
    case 159:
        return ID_VIEW_HANDLES;
    case 142:
        return ID_VIEW_WINDOWS;
    case 145:
        return ID_VIEW_HEAPS;
    case 138:
        return ID_VIEW_MEMORY;
    case 137:
        return kProcessPicture;
    default:
        return 0;
    }
}

} // namespace

wxBitmap KindIcon(int iconId) {
    wxImage image = DrawToolbarImage(PictureFor(iconId));
    return wxBitmap(image.Scale(16, 16, wxIMAGE_QUALITY_HIGH));
}

} // namespace kinglet::monitor
