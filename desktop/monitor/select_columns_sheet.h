#pragma once

#include <vector>
#include <wx/window.h>

namespace kinglet::lists {
class CDeviceListKind;
}

// The Select Columns property sheet: one page per list kind, in the order
// given (the document's key order), each a multiple-selection list of the
// kind's columns with a "Default Settings" button.
namespace kinglet::monitor {

void ShowSelectColumnsSheet(wxWindow* owner, const std::vector<lists::CDeviceListKind*>& kinds);

} // namespace kinglet::monitor
