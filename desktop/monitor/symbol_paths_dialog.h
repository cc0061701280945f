// The modal "Configure Symbols and Source Path" dialog over a
// SymbolPathsModel.
#pragma once

#include "kinglet/symbols/symbol_paths_model.h"

#include <wx/window.h>

namespace kinglet::monitor {

// Edits the model in place; true on OK (the caller then copies the paths
// back and stores the mappings), false when cancelled.
bool RunSymbolPathsDialog(wxWindow* parent, symbols::SymbolPathsModel& model);

} // namespace kinglet::monitor
