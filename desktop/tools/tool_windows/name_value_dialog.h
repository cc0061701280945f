// A modal dialog of two columns of rows and a close button: System
// Information, Physical Pages and Quillon Variables.
#pragma once

#include "kinglet/tools/name_value_rows.h"

#include <string>
#include <wx/window.h>

namespace kinglet::tools {

struct NameValueDialogTexts {
    std::string title;
    std::string firstColumn = "Name";
    std::string secondColumn = "Value";
    std::string closeLabel = "Close";
};

void ShowNameValueDialog(wxWindow* parent, const NameValueDialogTexts& texts,
                         const NameValueRows& rows);

} // namespace kinglet::tools
