// "Set Quillon Variables...": the serial number and the token (the options
// word, in decimal).
#pragma once

#include "kinglet/tools/board_variable_edit.h"

#include <optional>
#include <wx/window.h>

namespace kinglet::tools {

// Modal; the boxes start from `shown` (empty and 0 when the record did not
// arrive). The edit typed, or nothing when cancelled.
std::optional<BoardVariableEdit> AskBoardVariableEdit(wxWindow* parent,
                                                      const BoardVariableEdit& shown);

} // namespace kinglet::tools
